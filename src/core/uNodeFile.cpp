/*
 * Saves the registry's nodes and sensors as an XML file and merges such a file back. Saving builds
 * the whole document in memory and then swaps it in through TAtomicFile. Loading first parses the
 * file into a flat tree, then adds the nodes and sensors the registry lacks, and sets parents
 * last. A file that exists but gave an error on loading is remembered in DamagedFile, and the next
 * save to the same path first copies it to a .bad file, so a partial load cannot wipe out what was
 * not read.
 */
#include "core/uNodeFile.h"

#include "core/uAtomicFile.h"
#include "core/uTelegram.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Texts are byte strings of the system code page in the registry and UTF-8 only in the file.
QString FromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}
std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// The characters XML 1.0 allows. XmlSafe passes single UTF-16 units, so the range above 0xFFFF is
// not reached from there; surrogate pairs are let through before this test.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A control character from a garbled radio frame must not make the whole file unreadable.
QString XmlSafe(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as two units and i moves past the second; tested one by one, both
        // halves would be replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe += c;
            safe += text[++i];
        } else if (c.isSurrogate() || !IsXmlChar(c.unicode())) {
            safe += QChar(QChar::ReplacementCharacter);
        } else {
            safe += c;
        }
    }
    return safe;
}

constexpr qint64 MSecsPerDay = 86400000;

// Whole days count from 30 December 1899 and the fraction is the time of day: 1.25 is 31 December
// 1899, 06:00. Rounding to milliseconds comes before the split, so a time just short of midnight
// carries into the next day.
QDateTime FromDays(TDateTime value) {
    const auto msecs = static_cast<qint64>(std::llround(value * double(MSecsPerDay)));
    qint64 days = msecs / MSecsPerDay;
    qint64 msecsOfDay = msecs % MSecsPerDay;
    // Division truncates toward zero, so a negative value needs a borrowed day: -0.25 gives day 0
    // and -21600000 ms, which becomes day -1 and 64800000 ms, 18:00 on 29 December 1899.
    if (msecsOfDay < 0) {
        msecsOfDay += MSecsPerDay;
        --days;
    }
    return {QDate(1899, 12, 30).addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecsOfDay))};
}

// Date-times are wall-clock values without a zone, so the long time format's zone name is left out.
QString WallClockTimeFormat(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString wallClock;
    bool quoted = false;
    for (const QChar c : format) {
        // Each quote flips the state, so a t inside quoted literal text is kept and only the zone
        // field is dropped: "HH:mm:ss t" becomes "HH:mm:ss" once trimmed.
        quoted ^= c == u'\'';
        if (quoted || c != u't')
            wallClock += c;
    }
    return wallClock.trimmed();
}

class TNodeFileWriter {
public:
    explicit TNodeFileWriter(QByteArray& document)
        : Xml(&document), Locale(QLocale::system()), TimeFormat(WallClockTimeFormat(Locale)) {}

    void Write(const TZarnet& core) {
        const TProgramVersion& version = core.ProgramVersion;
        Xml.setAutoFormatting(true);
        Xml.writeStartDocument();
        Xml.writeStartElement("Zarnet");
        Xml.writeStartElement("Application");
        Text("Name", "ZARController");
        Text("Version",
             QStringLiteral("%1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Release));
        DateTime("Timestamp", Now());
        Text("Datamodel", "1.0.0");
        Xml.writeEndElement();
        Xml.writeStartElement("Nodes");
        for (const auto& node : core.Nodes)
            Node(*node);
        Xml.writeEndElement();
        Xml.writeEndElement();
        Xml.writeEndDocument();
    }

private:
    // The loader takes back the ID, sketch, version, the three flags, the sensors and the parent.
    // The battery level, times, message count and bootloader version are written but not restored.
    void Node(const TNode& node) {
        Xml.writeStartElement("Node");
        Number("ID", node.ID);
        Bytes("Sketch", node.Sketch);
        Bytes("Version", node.Version);
        Boolean("Fennick", node.Fennick);
        Boolean("ZARBootloader", node.ZARBootloader);
        Boolean("Battery", node.Battery);
        Number("BatteryLevel", node.BatteryLevel);
        DateTime("LastSeen", node.LastSeen);
        Number("MessageCount", node.MessageCount);
        DateTime("LastReboot", node.LastReboot);
        Number("BootloaderVersion", node.BootloaderVersion);
        Xml.writeStartElement("Sensors");
        for (const auto& sensor : node.Sensors)
            Sensor(*sensor);
        Xml.writeEndElement();
        // Only the parent's ID is written, and nothing for a node without one, which the loader
        // takes as no parent to set.
        if (node.Parent)
            Number("Parent", node.Parent->ID);
        Xml.writeEndElement();
    }

    void Sensor(const TSensor& sensor) {
        Xml.writeStartElement("Sensor");
        Number("ID", sensor.ID);
        Number("Type", sensor.Type);
        Bytes("Description", sensor.Description);
        DateTime("LastSeen", sensor.LastSeen);
        Number("MessageCount", sensor.MessageCount);
        Xml.writeEndElement();
    }

    void Text(const char* name, const QString& text) {
        Xml.writeStartElement(name);
        // A raw carriage return would come back as a line feed; a reference keeps it.
        const QString safe = XmlSafe(text);
        // Each carriage return ends a run: "a\rb" is written as a, then the reference &#13;, then
        // b. The rest after the last one follows the loop.
        qsizetype start = 0;
        for (qsizetype cr = safe.indexOf('\r'); cr >= 0; cr = safe.indexOf('\r', start)) {
            Xml.writeCharacters(safe.mid(start, cr - start));
            Xml.writeEntityReference("#13");
            start = cr + 1;
        }
        Xml.writeCharacters(safe.mid(start));
        Xml.writeEndElement();
    }

    void Bytes(const char* name, const std::string& text) { Text(name, FromBytes(text)); }
    void Number(const char* name, long long value) { Text(name, QString::number(value)); }
    // ReadBoolean takes every text but "0" as true, so false must stay exactly "0" here.
    void Boolean(const char* name, bool value) { Text(name, value ? "-1" : "0"); }

    // The text follows the system's locale, so the same moment can read differently on another
    // machine.
    void DateTime(const char* name, TDateTime value) {
        const QDateTime dateTime = FromDays(value);
        Text(name, Locale.toString(dateTime.date(), QLocale::ShortFormat) + ' ' +
                       Locale.toString(dateTime.time(), TimeFormat));
    }

    QXmlStreamWriter Xml;
    // Declared before TimeFormat, which is computed from it: members are initialised in the order
    // of declaration.
    const QLocale Locale;
    const QString TimeFormat;
};

std::string FileError(const std::string& fileName, const QString& reason) {
    return fileName + ": " + ToBytes(reason);
}

QString AbsolutePath(const std::string& fileName) {
    return QFileInfo(FromBytes(fileName)).absoluteFilePath();
}

// The file as a flat list of elements, so neither building nor freeing it recurses however deep it nests.
struct TXmlElement {
    QString Name;
    QString Text;
    // Where the start tag was read, for messages about a bad value.
    qint64 Line = 0;
    // Indexes into TXmlTree::Elements rather than pointers, since that vector moves its elements
    // as it grows.
    std::vector<size_t> Children;
    bool Closed = false; // its end tag was read, so its text and children are whole
};

struct TXmlTree {
    std::vector<TXmlElement> Elements; // the root first

    // The first direct child of that name, or null; later ones with the same name are ignored. The
    // pointer holds only while no element is added, so lookups wait until ReadTree is done.
    const TXmlElement* Child(const TXmlElement& parent, QStringView name) const {
        for (const size_t child : parent.Children) {
            if (Elements[child].Name == name)
                return &Elements[child];
        }
        return nullptr;
    }
};

// Returns "" or the reason the text could not be read to its end. Elements read before an error
// stay in the tree, those still open then with Closed false.
std::string ReadTree(QIODevice& device, TXmlTree& tree) {
    QXmlStreamReader xml(&device);
    // Indexes of the elements whose end tag is still to come, the innermost last.
    std::vector<size_t> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // The parent gets the index the new element is about to have, so this comes before the
            // element is appended.
            if (!open.empty())
                tree.Elements[open.back()].Children.push_back(tree.Elements.size());
            open.push_back(tree.Elements.size());
            tree.Elements.push_back({xml.name().toString(), {}, xml.lineNumber(), {}});
            break;
        case QXmlStreamReader::EndElement:
            // The reader reports an end tag only when it matches an open start tag, so the stack
            // is not empty here.
            tree.Elements[open.back()].Closed = true;
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // One text may arrive in several pieces, so they are appended. A container such as
            // Nodes also gathers the line breaks and indents between its children.
            if (!open.empty())
                tree.Elements[open.back()].Text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return "line " + std::to_string(xml.lineNumber()) + ": " + ToBytes(xml.errorString());
    if (tree.Elements.empty())
        return "holds no element";
    return {};
}

struct TNodeFileError {
    std::string Message;
};

// Merges a parsed node file into the registry, posting what it creates.
class TNodeFileLoader {
public:
    TNodeFileLoader(TZarnet& core, const TXmlTree& tree) : Core(core), Tree(tree) {}

    void Load() {
        const TXmlElement& root = Tree.Elements.front();
        if (const auto* application = Tree.Child(root, u"Application")) {
            if (const auto* name = Tree.Child(*application, u"Name"))
                Core.PostLog("INFO", "Application: " + ToBytes(name->Text));
        }
        if (const auto* nodes = Tree.Child(root, u"Nodes")) {
            // Children are taken by position under Nodes; their own tag name is not checked.
            for (const size_t child : nodes->Children)
                LoadNode(Tree.Elements[child]);
        }
    }

    // Once every node of the file is there, so a parent may come later in the file than its child.
    // A parent the file does not hold is created, as when a node reports it.
    void RestoreParents() {
        for (const auto& [node, parentID] : Parents)
            Core.SetParent(node, parentID);
    }

private:
    long long ReadInteger(const TXmlElement& element) const {
        // The leading colons pick the free function, which this method's name would otherwise
        // hide.
        const auto value = ::ReadInteger(ToBytes(element.Text.trimmed()));
        if (!value) {
            // Ends the whole Load, not just this node; MergeNodeFile catches it and keeps what was
            // added before.
            throw TNodeFileError{"line " + std::to_string(element.Line) + ": " + ToBytes(element.Name) +
                                 " \"" + ToBytes(element.Text) + "\" is not an integer"};
        }
        return *value;
    }

    // Not trimmed: only the exact text "0" means false.
    bool ReadBoolean(const TXmlElement& element) const { return element.Text != u"0"; }

    void LoadNode(const TXmlElement& element) {
        // A node cut off by damage to the file could carry a cut value, such as ID 1 for 12.
        if (!element.Closed)
            return;
        const auto* idElement = Tree.Child(element, u"ID");
        if (!idElement)
            return;
        const long long id = ReadInteger(*idElement);
        // IDs 1 to 254 are loaded; others are logged and passed over without failing the file.
        if (id <= 0 || id >= 255) {
            Core.PostLog("INFO", FormatPattern("Node id=%lld skipped", id));
            return;
        }
        // A node that is already registered keeps its own values and parent and only gains the
        // sensors it lacks. The same holds for a second entry with the same ID in one file.
        TNode* node = Core.FindNode(uint8_t(id));
        if (!node) {
            // Read first, so a bad one never leaves a node the window was not told of.
            const std::optional<uint8_t> parent = ReadParent(element, int(id));
            node = AddNode(uint8_t(id), element);
            if (parent)
                Parents.emplace_back(node, *parent);
        }
        if (const auto* sensors = Tree.Child(element, u"Sensors")) {
            for (const size_t child : sensors->Children)
                LoadSensor(*node, Tree.Elements[child]);
        }
    }

    // No value if the element is missing, blank or outside 0 to 255; a text that is no integer
    // throws.
    std::optional<uint8_t> ReadParent(const TXmlElement& element, int id) const {
        const auto* parentElement = Tree.Child(element, u"Parent");
        if (!parentElement || parentElement->Text.trimmed().isEmpty())
            return std::nullopt;
        const long long parent = ReadInteger(*parentElement);
        if (parent < 0 || parent > 255) {
            Core.PostLog("INFO", FormatPattern("Parent id=%lld of node id=%d skipped", parent, id));
            return std::nullopt;
        }
        return uint8_t(parent);
    }

    TNode* AddNode(uint8_t id, const TXmlElement& element) {
        TNode* node = Core.AddNode(id);
        // Elements the file lacks leave the new node's defaults. The fields are set before
        // PostNodeAdded, so the node is announced complete.
        if (const auto* sketch = Tree.Child(element, u"Sketch"))
            node->Sketch = ToBytes(sketch->Text);
        if (const auto* version = Tree.Child(element, u"Version"))
            node->Version = ToBytes(version->Text);
        if (const auto* battery = Tree.Child(element, u"Battery"))
            node->Battery = ReadBoolean(*battery);
        if (const auto* fennick = Tree.Child(element, u"Fennick"))
            node->Fennick = ReadBoolean(*fennick);
        if (const auto* zarBootloader = Tree.Child(element, u"ZARBootloader"))
            node->ZARBootloader = ReadBoolean(*zarBootloader);
        Core.PostNodeAdded(node);
        // The sketch is appended after formatting, so a percent sign in it is not taken for a
        // placeholder.
        Core.PostLog("INFO", FormatPattern("Persistent node id=%d: ", id) + node->Sketch);
        return node;
    }

    void LoadSensor(TNode& node, const TXmlElement& element) {
        const auto* idElement = Tree.Child(element, u"ID");
        if (!idElement)
            return;
        const long long id = ReadInteger(*idElement);
        // Sensors may use the full range 0 to 255, unlike nodes. An ID the node already has is
        // skipped without a log line, so the first entry wins.
        if (id < 0 || id > 255 || node.FindSensor(uint8_t(id)))
            return;
        // Read the type first, so a bad one never leaves a sensor the window was not told of.
        const auto* typeElement = Tree.Child(element, u"Type");
        const auto type = typeElement ? std::optional(ReadInteger(*typeElement)) : std::nullopt;
        TSensor* sensor = node.AddSensor(uint8_t(id));
        if (const auto* description = Tree.Child(element, u"Description"))
            sensor->Description = ToBytes(description->Text);
        // Only the low byte is kept: 262 becomes 6 and -1 becomes 255. Without a Type element the
        // sensor keeps its default.
        if (type)
            sensor->Type = static_cast<uint8_t>(*type & 0xFF);
        Core.PostSensorAdded(&node, sensor);
        Core.PostLog("INFO", FormatPattern("Persistent sensor id=%d: ", int(id)) + sensor->Description);
    }

    TZarnet& Core;
    const TXmlTree& Tree;
    std::vector<std::pair<TNode*, uint8_t>> Parents; // of the nodes the file added
};

// Returns "" or the first thing that went wrong. A bad value is reported ahead of a parse error,
// since it is what stopped the loading.
std::string MergeNodeFile(TZarnet& core, const std::string& fileName) {
    QFile file(FromBytes(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return FileError(fileName, file.errorString());
    TXmlTree tree;
    const std::string parseError = ReadTree(file, tree);
    // A damaged file still gives back the nodes it holds whole.
    if (!tree.Elements.empty()) {
        TNodeFileLoader loader(core, tree);
        std::string loadError;
        try {
            loader.Load();
        } catch (const TNodeFileError& failure) {
            loadError = fileName + " " + failure.Message;
        }
        // Runs after a failed Load too, so the nodes already added still get their parents.
        loader.RestoreParents();
        if (!loadError.empty())
            return loadError;
    }
    return parseError.empty() ? std::string() : fileName + " " + parseError;
}

} // namespace

std::string TNodeFile::SaveNodes(const std::string& fileName) {
    try {
        // Must come before the swap below, which would replace the only copy of the damaged file.
        // If that copy cannot be kept, the save is refused.
        if (std::string error = PreserveDamagedFile(fileName); !error.empty())
            return error;
        QByteArray document;
        TNodeFileWriter(document).Write(Core);
        // Swapped in whole, so a crash or a full disk keeps the old file.
        TAtomicFile file(FromBytes(fileName));
        file.Write(std::string_view(document.constData(), size_t(document.size())));
        if (const QString error = file.Commit(); !error.isEmpty())
            return FileError(fileName, error);
        Core.PostLog("INFO", fileName + " saved.");
        return {};
    } catch (const std::exception& failure) {
        return fileName + ": " + failure.what();
    }
}

std::string TNodeFile::PreserveDamagedFile(const std::string& fileName) {
    // Both paths are absolute, so a relative and a full name of the same file match. Saving under
    // another name leaves the damaged file alone and the mark set.
    if (DamagedFile.empty() || DamagedFile != ToBytes(AbsolutePath(fileName)))
        return {};
    const QString path = FromBytes(fileName);
    if (QFile::exists(path)) {
        const QString badPath = path + ".bad";
        // QFile::copy does not overwrite, so a .bad file from an earlier time has to go first.
        QFile::remove(badPath);
        QFile damaged(path);
        if (!damaged.copy(badPath)) {
            return FileError(fileName,
                             "not saved, since the file that could not be read could not be kept as " +
                                 badPath + ": " + damaged.errorString());
        }
        Core.PostLog("INFO", fileName + " could not be read completely and is kept as " + fileName + ".bad");
    }
    // Reached only when the copy worked or the file is gone. After a failed copy the mark stays,
    // and the next save tries again.
    DamagedFile.clear();
    return {};
}

std::string TNodeFile::LoadNodes(const std::string& fileName) {
    std::string error;
    try {
        Core.PostLog("INFO", "read " + fileName);
        error = MergeNodeFile(Core, fileName);
    } catch (const std::exception& failure) {
        error = fileName + ": " + failure.what();
    }
    // A file that does not exist has nothing to preserve; one that exists but could not be opened
    // is marked as well.
    if (!error.empty() && QFile::exists(FromBytes(fileName)))
        DamagedFile = ToBytes(AbsolutePath(fileName));
    return error;
}
