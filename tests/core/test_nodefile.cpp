/*
 * Saves and loads node registries through TNodeFile and checks the file contents, the returned
 * error text, the recorded events and the resulting nodes. The fixture supplies a temporary
 * folder, a fixed clock and a core that already holds nodes 0 and 255. Round trips write with one
 * core and load into a second, so that what is found there can only come from the file. Further
 * tests load prepared files from DataDir for merging, parent links and damage, and the last ones
 * make saving fail and check that the existing file survives.
 */
#include "core/uNodeFile.h"
#include "uEventRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const std::string DataDir = ZARNET_TEST_DATA_DIR "/nodefiles/";

// What the loader restores of a node, plus the fields it must leave as a new node has them.
std::string Describe(const TNode& node) {
    // std::to_string prints a floating-point LastSeen with six decimals, hence the 0.000000 in the
    // expected texts, and the flags as 0 or 1.
    std::string text =
        std::to_string(node.ID) + " Sketch=" + node.Sketch + " Version=" + node.Version +
        " Battery=" + std::to_string(node.Battery) + " Fennick=" + std::to_string(node.Fennick) +
        " ZARBootloader=" + std::to_string(node.ZARBootloader) +
        " BatteryLevel=" + std::to_string(node.BatteryLevel) + " LastSeen=" + std::to_string(node.LastSeen) +
        " MessageCount=" + std::to_string(node.MessageCount) + " Sensors=[";
    for (const auto& sensor : node.Sensors)
        text +=
            " " + std::to_string(sensor->ID) + ":" + std::to_string(sensor->Type) + ":" + sensor->Description;
    return text + " ]";
}

// Keeps the order of core.Nodes, so a comparison also checks the order in which nodes were
// registered.
std::vector<std::string> Registry(const TZarnet& core) {
    std::vector<std::string> nodes;
    for (const auto& node : core.Nodes)
        nodes.push_back(Describe(*node));
    return nodes;
}

// Node IDs, each followed by its child IDs.
std::vector<std::string> Identities(const TZarnet& core) {
    std::vector<std::string> nodes;
    for (const auto& node : core.Nodes) {
        // The reference points into the vector and is valid only until the next emplace_back,
        // which may move the strings. It is used up within the same pass.
        std::string& text = nodes.emplace_back(std::to_string(node->ID));
        for (const auto& sensor : node->Sensors)
            text += " " + std::to_string(sensor->ID);
    }
    return nodes;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result with content that is not empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros need a function returning void. A failure here leaves only this helper; the
// calling test runs on, already marked as failed.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

class NodeFile : public testing::Test {
protected:
    // Take at the end discards whatever adding the default nodes recorded, so a test sees only the
    // events of its own steps.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        FixClock(TFixedTime{46000.5, 46000.5});
        Recording.Core.ProgramVersion = {1, 2, 3, 4};
        Recording.Core.AddDefaultNodes();
        Recording.Take();
    }
    // gtest runs this after a failed assertion too, so the fixed time does not carry over into
    // later tests in the same process.
    void TearDown() override { FixClock(std::nullopt); }

    std::string PathOf(const char* name) const { return Folder.filePath(name).toStdString(); }

    // Node 7 has distinct values both in fields the file restores and in fields it does not:
    // BatteryLevel 80 and MessageCount 12 come back as 255 and 0 in a new node. Sensor 3 is added
    // first, so Sensors.front() is the temperature sensor. The sketch name holds a two-byte UTF-8
    // character to check the encoding.
    TNode& AddWeatherNode() {
        TNode& node = *Core().AddNode(7);
        node.Sketch = "Weather \xC3\xA4";
        node.Version = "1.2";
        node.Battery = true;
        node.ZARBootloader = true;
        node.BatteryLevel = 80;
        node.MessageCount = 12;
        TSensor& temperature = *node.AddSensor(3);
        temperature.Type = 6;
        temperature.Description = "Temperature";
        TSensor& self = *node.AddSensor(255);
        self.Type = 17;
        return node;
    }

    TZarnet& Core() { return Recording.Core; }

    QTemporaryDir Folder;
    // Must be declared before File, whose initialiser takes Recording.Core. Members are destroyed
    // in reverse order, so File also goes before the core it was given.
    TRecordingCore Recording;
    TNodeFile File{Recording.Core};
};

TEST_F(NodeFile, FreshRegistryWritesGatewayAndBroadcastInDocumentOrder) {
    const std::string path = PathOf("Zarnet.xml");
    ASSERT_EQ(File.SaveNodes(path), "");
    EXPECT_EQ(Recording.Take(), std::vector<std::string>{"1 INFO: " + path + " saved."});

    // Date-time texts follow the system locale; everything else is fixed.
    // Never (zero) is midnight of 30 December 1899, a wall-clock time without a zone name.
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    // The long time format may carry a zone abbreviation, so the current one is cut out and the
    // blank it leaves is trimmed.
    const QString zero = QLocale::system().toString(QDate(1899, 12, 30), QLocale::ShortFormat) + ' ' +
                         QLocale::system().toString(QTime(0, 0), QLocale::LongFormat).remove(zone).trimmed();
    QString written = QString::fromUtf8(ReadFile(Folder.filePath("Zarnet.xml")));
    // Two matches, one for the gateway and one for the broadcast node, neither of which has been
    // seen or rebooted yet.
    EXPECT_EQ(written.count("<LastSeen>" + zero + "</LastSeen>"), 2);
    EXPECT_EQ(written.count("<LastReboot>" + zero + "</LastReboot>"), 2);
    // The match stops at the opening bracket of the closing tag and puts it back, and \\1 restores
    // the tag name. Only the date text is replaced, so the rest of the document must equal
    // fresh.xml exactly.
    written.replace(QRegularExpression("<(Timestamp|LastSeen|LastReboot)>[^<]*<"), "<\\1>DATE<");
    EXPECT_EQ(written, QString::fromUtf8(ReadFile(QString::fromStdString(DataDir + "fresh.xml"))));
}

// IDs 0 and 255 in a file are passed over with a log line, so the two nodes of the fixture stay
// the only ones.
TEST_F(NodeFile, FreshFileLoadsNothing) {
    const std::string path = DataDir + "fresh.xml";
    EXPECT_EQ(File.LoadNodes(path), "");
    EXPECT_EQ(Recording.Take(),
              (std::vector<std::string>{"1 INFO: read " + path, "1 INFO: Application: ZARController",
                                        "1 INFO: Node id=0 skipped", "1 INFO: Node id=255 skipped"}));
    EXPECT_EQ(Core().Nodes.size(), 2u);
}

TEST_F(NodeFile, SavedNodeLoadsBackWithItsIdentity) {
    TNode& weather = AddWeatherNode();
    // An XML reader turns a literal carriage return plus line feed into a single line feed. The
    // pair comes back whole only if the writer does not put the carriage return into the file as a
    // plain character.
    weather.Sketch += "\r\nline\ttab";
    const std::string path = PathOf("Zarnet.xml");
    ASSERT_EQ(File.SaveNodes(path), "");
    // A true flag is stored as -1, and loading it gives true again, shown as Battery=1 below.
    EXPECT_TRUE(ReadFile(Folder.filePath("Zarnet.xml")).contains("<Battery>-1</Battery>"));

    TRecordingCore fresh;
    fresh.Core.AddDefaultNodes();
    fresh.Take();
    ASSERT_EQ(TNodeFile(fresh.Core).LoadNodes(path), "");
    // Events follow the file: a node is announced before its log line, and its sensors come after
    // it in their stored order. The sensor without a description ends its log line with a blank.
    EXPECT_EQ(fresh.Take(),
              (std::vector<std::string>{"1 INFO: read " + path, "1 INFO: Application: ZARController",
                                        "1 INFO: Node id=0 skipped", "1 INFO: Node id=255 skipped",
                                        "11 node=7", "1 INFO: Persistent node id=7: " + weather.Sketch,
                                        "12 node=7 sensor=3", "1 INFO: Persistent sensor id=3: Temperature",
                                        "12 node=7 sensor=255", "1 INFO: Persistent sensor id=255: "}));
    EXPECT_EQ(Describe(*fresh.Core.FindNode(7)),
              "7 Sketch=Weather \xC3\xA4\r\nline\ttab Version=1.2 Battery=1 "
              "Fennick=0 ZARBootloader=1 BatteryLevel=255 LastSeen=0.000000 "
              "MessageCount=0 Sensors=[ 3:6:Temperature 255:17: ]");
}

TEST_F(NodeFile, CharactersXmlCannotHoldAreWrittenAsReplacement) {
    TNode& weather = AddWeatherNode();
    // The explicit length of 10 is needed because the text contains a zero byte, at which the
    // constructor without a length would stop. The bytes 0x01, 0x00 and 0x1B are the three that
    // XML cannot hold.
    weather.Sketch = std::string("Wea\x01th\0er\x1B", 10);
    weather.Sensors.front()->Description = "\xEF\xBF\xBF"; // U+FFFF
    const std::string path = PathOf("Zarnet.xml");
    ASSERT_EQ(File.SaveNodes(path), "");

    TRecordingCore fresh;
    ASSERT_EQ(TNodeFile(fresh.Core).LoadNodes(path), "");
    // The literal is split before "er" because a hex escape takes every hex digit that follows,
    // and e would become part of \xBD.
    EXPECT_EQ(fresh.Core.FindNode(7)->Sketch, "Wea\xEF\xBF\xBDth\xEF\xBF\xBD"
                                              "er\xEF\xBF\xBD");
    EXPECT_EQ(fresh.Core.FindNode(7)->Sensors.front()->Description, "\xEF\xBF\xBD");
}

// Node 7 exists before the load, so its own fields win: the sketch stays Kept, Fennick 0 and
// ZARBootloader 1, although the file says Weather, 1 and 0. Only the sensors it lacks are added,
// which is why there are sensor events but no "11 node=7". IDs 300 and -1 lie outside the range of
// a node and are skipped without ending the load.
TEST_F(NodeFile, MergeRules) {
    // Without its sensors the node lacks both 3 and 4 from the file, so both must be added and
    // announced.
    AddWeatherNode().Sensors.clear();
    Core().FindNode(7)->Sketch = "Kept";
    const std::string path = DataDir + "merge.xml";
    EXPECT_EQ(File.LoadNodes(path), "");
    EXPECT_EQ(Recording.Take(),
              (std::vector<std::string>{"1 INFO: read " + path, "1 INFO: Application: Hand written",
                                        "1 INFO: Node id=0 skipped", "12 node=7 sensor=3",
                                        "1 INFO: Persistent sensor id=3: Temperature", "12 node=7 sensor=4",
                                        "1 INFO: Persistent sensor id=4: Humidity", "11 node=8",
                                        "1 INFO: Persistent node id=8: ", "11 node=9",
                                        "1 INFO: Persistent node id=9: ", "1 INFO: Node id=300 skipped",
                                        "1 INFO: Node id=-1 skipped", "1 INFO: Node id=255 skipped"}));
    EXPECT_EQ(Describe(*Core().FindNode(7)), "7 Sketch=Kept Version=1.2 Battery=1 Fennick=0 ZARBootloader=1 "
                                             "BatteryLevel=80 LastSeen=0.000000 MessageCount=12 "
                                             "Sensors=[ 3:44:Temperature 4:255:Humidity ]");
}

// Loads the same file as MergeRules, but node 7 is new here and therefore takes the sketch and
// flags of the file. BatteryLevel, LastSeen and MessageCount keep the values of a new node.
TEST_F(NodeFile, NewNodesTakeTheFileEntryAndNothingElse) {
    const std::string path = DataDir + "merge.xml";
    EXPECT_EQ(File.LoadNodes(path), "");
    EXPECT_EQ(Registry(Core()),
              (std::vector<std::string>{
                  Describe(*Core().FindNode(0)),
                  Describe(*Core().FindNode(255)),
                  "7 Sketch=Weather Version=1.2 Battery=1 Fennick=1 ZARBootloader=0 BatteryLevel=255 "
                  "LastSeen=0.000000 MessageCount=0 Sensors=[ 3:44:Temperature 4:255:Humidity ]",
                  "8 Sketch= Version= Battery=1 Fennick=0 ZARBootloader=0 BatteryLevel=255 "
                  "LastSeen=0.000000 MessageCount=0 Sensors=[ ]",
                  "9 Sketch= Version= Battery=0 Fennick=1 ZARBootloader=0 BatteryLevel=255 "
                  "LastSeen=0.000000 MessageCount=0 Sensors=[ ]",
              }));
}

struct TBrokenFile {
    const char* Name;
    const char* File;
    const char* Error; // after the file's path
    // Without the leading "read" line, which the test puts in front for every row.
    std::vector<std::string> Events;
    // In the format of Identities: "7 1" is node 7 with child 1.
    std::vector<std::string> Nodes;
};

void PrintTo(const TBrokenFile& broken, std::ostream* out) {
    *out << broken.File;
}

// What was registered before the bad spot stays. In bad-type.xml sensor 1 is created and announced
// before its type is refused, so it remains in node 7. In bad-parent.xml the link of node 7 to
// node 0 is still applied although a later parent is refused. For a missing file the "read" line
// is logged all the same, before the failure is returned.
const TBrokenFile BrokenFiles[] = {
    {"Truncated",
     "truncated.xml",
     " line 5: Premature end of document.",
     {"11 node=7", "1 INFO: Persistent node id=7: Weather"},
     {"0", "255", "7"}},
    {"NodeIdNotInteger",
     "bad-id.xml",
     " line 5: ID \"abc\" is not an integer",
     {"11 node=7", "1 INFO: Persistent node id=7: Weather", "12 node=7 sensor=1",
      "1 INFO: Persistent sensor id=1: "},
     {"0", "255", "7 1"}},
    {"SensorTypeNotInteger",
     "bad-type.xml",
     " line 4: Type \"x\" is not an integer",
     {"11 node=7", "1 INFO: Persistent node id=7: ", "12 node=7 sensor=1",
      "1 INFO: Persistent sensor id=1: "},
     {"0", "255", "7 1"}},
    {"ParentNotInteger",
     "bad-parent.xml",
     " line 5: Parent \"x\" is not an integer",
     {"11 node=7", "1 INFO: Persistent node id=7: Weather", "13 node=7 parent=0"},
     {"0", "255", "7"}},
    {"Missing", "missing.xml", ": No such file or directory", {}, {"0", "255"}},
};

// Adds the parameter to the existing fixture. TestWithParam cannot be used for that, since it
// brings its own testing::Test base and NodeFile already has one.
class BrokenNodeFile : public NodeFile, public testing::WithParamInterface<TBrokenFile> {};

TEST_P(BrokenNodeFile, EndsTheLoadAndKeepsWhatWasRegistered) {
    const TBrokenFile& broken = GetParam();
    const std::string path = DataDir + broken.File;
    EXPECT_EQ(File.LoadNodes(path), path + broken.Error);
    std::vector<std::string> events{"1 INFO: read " + path};
    events.insert(events.end(), broken.Events.begin(), broken.Events.end());
    EXPECT_EQ(Recording.Take(), events);
    // Compares IDs only, since the point is which nodes and children survive the failed load.
    EXPECT_EQ(Identities(Core()), broken.Nodes);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenNodeFile, testing::ValuesIn(BrokenFiles),
                         [](const testing::TestParamInfo<TBrokenFile>& info) { return info.param.Name; });

// The parent of each node, or "-".
std::vector<std::string> Parents(const TZarnet& core) {
    std::vector<std::string> parents;
    for (const auto& node : core.Nodes)
        parents.push_back(std::to_string(node->ID) + ">" +
                          (node->Parent ? std::to_string(node->Parent->ID) : std::string("-")));
    return parents;
}

TEST_F(NodeFile, ParentsAreWrittenLastAndRestoredWithTheirEvents) {
    // Node 7 is registered before its parent 2 and so comes first in the file. A link resolved
    // while reading node 7 would find no node 2 yet, which is why links are set only after the
    // nodes.
    TNode& weather = AddWeatherNode();
    TNode& repeater = *Core().AddNode(2);
    weather.Parent = &repeater;
    repeater.Parent = Core().FindNode(0);
    const std::string path = PathOf("Zarnet.xml");
    ASSERT_EQ(File.SaveNodes(path), "");
    const QString written = QString::fromUtf8(ReadFile(Folder.filePath("Zarnet.xml")));
    EXPECT_TRUE(written.contains(QRegularExpression("</Sensors>\\s*<Parent>2</Parent>\\s*</Node>")))
        << written.toStdString();
    EXPECT_EQ(written.count("<Parent>"), 2) << "the gateway and the broadcast address have none";

    TRecordingCore fresh;
    fresh.Core.AddDefaultNodes();
    fresh.Take();
    ASSERT_EQ(TNodeFile(fresh.Core).LoadNodes(path), "");
    const std::vector<std::string> events = fresh.Take();
    // Looks at the last two events only; the ones before them are the node and sensor events
    // covered by other tests.
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"13 node=7 parent=2", "13 node=2 parent=0"}))
        << "after every node, so the routing tree can move each below its parent";
    EXPECT_EQ(Parents(fresh.Core), Parents(Core()));
}

TEST_F(NodeFile, AFileWithoutParentsLeavesEveryNodeWithout) {
    ASSERT_EQ(File.LoadNodes(DataDir + "merge.xml"), "");
    // The blank after 13 belongs to the prefix, so that only this event number matches.
    for (const std::string& event : Recording.Take())
        EXPECT_FALSE(event.starts_with("13 ")) << event;
    EXPECT_EQ(Parents(Core()), (std::vector<std::string>{"0>-", "255>-", "7>-", "8>-", "9>-"}));
}

// A parent later in the file, a loop, its own parent, one the file does not hold (created, as when a
// node reports it), one out of range, an empty one, the broadcast address.
TEST_F(NodeFile, EveryParentRule) {
    const std::string path = DataDir + "parents.xml";
    ASSERT_EQ(File.LoadNodes(path), "");
    std::vector<std::string> events = Recording.Take();
    // Drops the log lines of registered nodes, which leaves the creation and parent events whose
    // order matters here.
    std::erase_if(events, [](const std::string& event) { return event.starts_with("1 INFO: Persistent"); });
    // Node 11 names parent 300, which is refused while its entry is read, before the node itself
    // is announced. Node 10 names 12, which no entry describes, so 12 is created during the
    // linking step, just before the link, and ends up last in the registry. Node 13 has an empty
    // parent and gets no link event. The loop 7>8, 8>7 and the self link 9>9 are stored as they
    // are.
    EXPECT_EQ(events, (std::vector<std::string>{"1 INFO: read " + path, "11 node=3", "11 node=2", "11 node=7",
                                                "11 node=8", "11 node=9", "11 node=10",
                                                "1 INFO: Parent id=300 of node id=11 skipped", "11 node=11",
                                                "11 node=13", "11 node=14", "13 node=3 parent=2",
                                                "13 node=2 parent=0", "13 node=7 parent=8",
                                                "13 node=8 parent=7", "13 node=9 parent=9", "11 node=12",
                                                "13 node=10 parent=12", "13 node=14 parent=255"}));
    EXPECT_EQ(Parents(Core()), (std::vector<std::string>{"0>-", "255>-", "3>2", "2>0", "7>8", "8>7", "9>9",
                                                         "10>12", "11>-", "13>-", "14>255", "12>-"}));
}

TEST_F(NodeFile, DamagedFileIsKeptOnceBeforeTheNextSave) {
    for (const char* damaged : {"truncated.xml", "bad-id.xml"}) {
        SCOPED_TRACE(damaged);
        const QByteArray content = ReadFile(QString::fromStdString(DataDir + damaged));
        const QString path = Folder.filePath("Zarnet.xml");
        WriteFile(path, content);
        TRecordingCore session;
        session.Core.AddDefaultNodes();
        // One TNodeFile must serve both the failed load and the saves, because it is the object
        // that remembers that the load failed.
        TNodeFile sessionFile(session.Core);
        ASSERT_NE(sessionFile.LoadNodes(path.toStdString()), "");
        session.Take();

        ASSERT_EQ(sessionFile.SaveNodes(path.toStdString()), "");
        EXPECT_EQ(session.Take(), (std::vector<std::string>{"1 INFO: " + path.toStdString() +
                                                                " could not be read completely and is " +
                                                                "kept as " + path.toStdString() + ".bad",
                                                            "1 INFO: " + path.toStdString() + " saved."}));
        EXPECT_EQ(ReadFile(path + ".bad"), content);
        // A separate core reads the new file, to show that the save left a complete document in
        // place of the damaged one.
        TRecordingCore reader;
        EXPECT_EQ(TNodeFile(reader.Core).LoadNodes(path.toStdString()), "");

        // Only the file the failed load saw is kept; the next save replaces the new one as usual.
        WriteFile(path + ".bad", "older");
        ASSERT_EQ(sessionFile.SaveNodes(path.toStdString()), "");
        EXPECT_EQ(session.Take(), std::vector<std::string>{"1 INFO: " + path.toStdString() + " saved."});
        EXPECT_EQ(ReadFile(path + ".bad"), "older");
        // The next pass uses the same path and must find no kept file from this one.
        QFile::remove(path + ".bad");
    }
}

TEST_F(NodeFile, DamagedFileThatCannotBeKeptIsNotOverwritten) {
    const QString path = Folder.filePath("Zarnet.xml");
    const QByteArray content = ReadFile(QString::fromStdString(DataDir + "truncated.xml"));
    WriteFile(path, content);
    // A directory with something in it occupies the name of the kept file, so the damaged file
    // cannot be moved there.
    ASSERT_TRUE(QDir(Folder.path()).mkpath("Zarnet.xml.bad/occupied"));
    ASSERT_NE(File.LoadNodes(path.toStdString()), "");
    Recording.Take();

    const std::string error = File.SaveNodes(path.toStdString());
    EXPECT_TRUE(error.starts_with(path.toStdString() + ": not saved")) << error;
    // Neither "kept as" nor "saved" may be logged when the save is refused; the caller learns of
    // it from the returned text.
    EXPECT_EQ(Recording.Take(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(NodeFile, FailedSaveKeepsThePreviousFile) {
    const QString path = Folder.filePath("Zarnet.xml");
    WriteFile(path, "previous");
    // 99 nodes with sketches of 100 characters make at least 9900 bytes, well beyond the limit of
    // 4096 set below.
    for (int id = 1; id < 100; ++id)
        Core().AddNode(uint8_t(id))->Sketch = std::string(100, 'x');

    // A full disk, for real: writes beyond the limit fail with EFBIG.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with an error the code can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. With the hard limit unchanged, the process may raise it
    // again afterwards.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string error = File.SaveNodes(path.toStdString());
    // The limit holds for the whole process, so it is lifted before any check, whose output might
    // go to a file as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(error.starts_with(path.toStdString() + ": ")) << error;
    EXPECT_EQ(Recording.Take(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(path), "previous");
    // The failed save must leave no partial or temporary file beside the old one.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{"Zarnet.xml"});
}

// A missing folder is not created, and the failure is returned with the path in front but not
// logged.
TEST_F(NodeFile, UnwritablePlaceIsReportedNotSaved) {
    const std::string path = PathOf("no/such/folder/Zarnet.xml");
    const std::string error = File.SaveNodes(path);
    EXPECT_TRUE(error.starts_with(path + ": ")) << error;
    EXPECT_EQ(Recording.Take(), std::vector<std::string>{});
}

} // namespace
