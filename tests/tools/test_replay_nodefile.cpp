/*
 * Replays short inputs and checks the events for internal messages, and how the node file is
 * saved, loaded, reported when missing and kept when damaged. Output is compared by position: two
 * start events come first and the summary comes last, and Between cuts these off. Tests that write
 * files do so in a temporary folder of their own.
 */
#include "uZarnetRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TRun Replay(std::vector<std::string> args, const std::string& input) {
    // Every run starts at the same fixed time; the options of the test follow behind it.
    args.insert(args.begin(), {"replay", "--now", "2026-01-01T12:00:00"});
    return Zarnet(args, input);
}

// With 2 and 1 it drops the start events and the summary. The two counts together must not exceed
// the number of lines, or the range would run backwards.
std::vector<std::string> Between(const std::vector<std::string>& lines, size_t skipFront, size_t skipBack) {
    return {lines.begin() + std::ptrdiff_t(skipFront), lines.end() - std::ptrdiff_t(skipBack)};
}

// A file that cannot be opened gives an empty array, so it looks the same as an empty file to the
// caller.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text goes in without JSON escaping, so it must not contain quotes, backslashes or control
// characters.
std::string Info(const std::string& text) {
    return R"({"Kind":1,"Category":"INFO","Text":")" + text + R"("})";
}

// The first line asks for the configuration and is answered with "M", so the reply takes message
// number 2 and the log line gets 3. In that log line, "0-0-1-1" is read as sender 0, last 0, next
// 1 and destination 1, and the text behind the last colon becomes the payload.
TEST(ReplayNodeFile, InternalRepliesAndDebugLogRecordsEventForEvent) {
    const TRun run =
        Replay({}, "5;255;3;0;6;0\n5;255;3;0;9;send: 0-0-1-1 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M\n");
    ASSERT_EQ(run.Status, 0);
    EXPECT_EQ(
        Between(run.Lines, 2, 1),
        (std::vector<std::string>{
            R"({"Kind":1,"Category":"RX","Text":"5;255;3;0;6;0"})",
            R"({"Kind":11,"Node":5})",
            R"({"Kind":12,"Node":5,"Sensor":255})",
            R"({"Kind":13,"Node":5,"Parent":0})",
            R"({"Kind":4,"Telegram":{"MsgID":1,"Node":5,"Sensor":255,"Command":3,"Ack":false,"MsgType":6,"Payload":"0","CommandName":"C_INTERNAL","TypeName":"I_CONFIG"}})",
            R"({"Kind":5,"Text":"5;255;3;0;6;M"})",
            R"({"Kind":3,"Telegram":{"MsgID":2,"Node":5,"Sensor":255,"Command":3,"Ack":false,"MsgType":6,"Payload":"M","CommandName":"C_INTERNAL","TypeName":"I_CONFIG"}})",
            R"({"Kind":1,"Category":"RX","Text":"5;255;3;0;9;send: 0-0-1-1 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M"})",
            R"({"Kind":4,"Telegram":{"MsgID":3,"Node":5,"Sensor":255,"Command":3,"Ack":false,"MsgType":9,"Payload":"send: 0-0-1-1 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M","CommandName":"C_INTERNAL","TypeName":"I_LOG_MESSAGE","LogTelegram":{"Sender":0,"Last":0,"Next":1,"Destination":1,"ChildID":255,"Command":3,"MsgType":6,"PayloadType":0,"Length":1,"Signed":0,"Payload":"M","Valid":true,"ReadMode":false,"Status":"ok"}}})",
        }));
}

// Three runs share one file: the first builds node 5 from its own messages and saves it, the
// second shows the load events, the third the loaded fields. The input of the later runs is empty,
// so all they know of node 5 comes from the file.
TEST(ReplayNodeFile, SavedNodesLoadBackWithTheirIdentities) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("Zarnet.xml").toStdString();
    const TRun saving = Replay({"--save-nodes", path},
                               "5;255;3;0;11;Weather\n5;255;3;0;12;1.2\n5;3;0;0;6;Outside\n!battery 5 1\n");
    ASSERT_EQ(saving.Status, 0);
    EXPECT_EQ(saving.Lines[saving.Lines.size() - 2], Info(path + " saved."));

    const TRun loading = Replay({"--nodes", path}, "");
    ASSERT_EQ(loading.Status, 0);
    // The start has already created nodes 0 and 255, so their entries are skipped. Node 5 is
    // announced before its sensors.
    EXPECT_EQ(
        Between(loading.Lines, 2, 1),
        (std::vector<std::string>{
            Info("read " + path), Info("Application: ZARController"), Info("Node id=0 skipped"),
            Info("Node id=255 skipped"), R"({"Kind":11,"Node":5})", Info("Persistent node id=5: Weather"),
            R"({"Kind":12,"Node":5,"Sensor":255})", Info("Persistent sensor id=255: "),
            R"({"Kind":12,"Node":5,"Sensor":3})", Info("Persistent sensor id=3: Outside")}));

    const TRun dumped = Replay({"--nodes", path, "--dump"}, "");
    ASSERT_GE(dumped.Lines.size(), 2u);
    const std::string& dump = dumped.Lines[dumped.Lines.size() - 2];
    // The load events mention neither the version nor the battery flag, so only the dump can show
    // that these were kept.
    EXPECT_NE(dump.find(R"("Sketch":"Weather","Version":"1.2")"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("Battery":true)"), std::string::npos) << dump;
}

// The load error comes as a Debug record and not as an event with a Kind. The received line
// directly behind it shows that the replay went on.
TEST(ReplayNodeFile, LoadErrorIsPrintedAndTheReplayGoesOn) {
    const TRun run = Replay({"--nodes", "/nonexistent/Zarnet.xml"}, "5;255;3;0;22;17\n");
    ASSERT_EQ(run.Status, 0);
    ASSERT_GE(run.Lines.size(), 5u);
    EXPECT_EQ(run.Lines[2], Info("read /nonexistent/Zarnet.xml"));
    EXPECT_EQ(
        run.Lines[3],
        R"({"Debug":{"Category":"ERROR","Text":"/nonexistent/Zarnet.xml: No such file or directory"}})");
    EXPECT_EQ(run.Lines[4], R"({"Kind":1,"Category":"RX","Text":"5;255;3;0;22;17"})");
}

TEST(ReplayNodeFile, DamagedNodeFileIsKeptAtTheNextSave) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Zarnet.xml");
    // Works on a copy, because the save replaces the file at this path; the bytes are read before
    // the run for the comparison below.
    ASSERT_TRUE(QFile::copy(ZARNET_TEST_DATA_DIR "/nodefiles/bad-id.xml", path));
    const QByteArray damaged = ReadFile(path);

    const TRun run = Replay({"--nodes", path.toStdString(), "--save-nodes", path.toStdString()}, "");
    ASSERT_EQ(run.Status, 0);
    const std::string name = path.toStdString();
    // Skipping all but the last three lines and then the summary leaves the two save messages,
    // however many the loading printed.
    EXPECT_EQ(Between(run.Lines, run.Lines.size() - 3, 1),
              (std::vector<std::string>{
                  Info(name + " could not be read completely and is kept as " + name + ".bad"),
                  Info(name + " saved.")}));
    // The old file has to survive byte for byte under its new name.
    EXPECT_EQ(ReadFile(path + ".bad"), damaged);
    // The node read before the bad entry is in the new file.
    EXPECT_TRUE(ReadFile(path).contains("<Sketch>Weather</Sketch>"));
}

} // namespace
