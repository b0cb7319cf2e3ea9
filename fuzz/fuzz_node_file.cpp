// The node file loader: any bytes as Zarnet.xml. The registry stays consistent, and whatever
// was loaded is saved and loaded again into the same registry, written the same way.
#include "FuzzCore.h"
#include "core/uNodeFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so the caller checks
// that both saves succeeded before it compares contents.
QByteArray Contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same path is written again for each input; without Truncate a shorter input could keep the
// tail of a longer one. The file is closed when the function returns, before the loader opens it.
void Write(const std::string& path, const uint8_t* data, size_t size) {
    QFile file(QString::fromStdString(path));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write %s", path.c_str());
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

// What the loader takes back of a registry.
std::string Identity(const TZarnet& core) {
    // One line per node in registry order, so a changed order counts as a difference too. Node 5
    // with sketch Door, version 1.0, flags 1, 0 and 0, no parent and a sensor 1 of type 0
    // described as Front gives 5|Door|1.0|100|-/1:0:Front.
    std::string text;
    for (const auto& node : core.Nodes) {
        text += std::to_string(node->ID) + "|" + node->Sketch + "|" + node->Version + "|" +
                std::to_string(node->Battery) + std::to_string(node->Fennick) +
                std::to_string(node->ZARBootloader) + "|" +
                (node->Parent ? std::to_string(node->Parent->ID) : std::string("-"));
        for (const auto& sensor : node->Sensors)
            text += "/" + std::to_string(sensor->ID) + ":" + std::to_string(sensor->Type) + ":" +
                    sensor->Description;
        text += "\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Saving syncs to disk; a memory file system keeps the harness quick and the disk quiet.
    static QTemporaryDir folder(QDir("/dev/shm").isReadable() ? QStringLiteral("/dev/shm/zarnet-fuzz-XXXXXX")
                                                              : QDir::tempPath() + "/zarnet-fuzz-XXXXXX");
    const std::string input = folder.filePath("Zarnet.xml").toStdString();
    const std::string saved = folder.filePath("saved.xml").toStdString();
    const std::string again = folder.filePath("again.xml").toStdString();
    Write(input, data, size);

    TFuzzCore first;
    TNodeFile firstFile(first.Core);
    // The result is ignored because arbitrary bytes may well be refused. Whatever the registry
    // holds afterwards must still be consistent and must save without error.
    firstFile.LoadNodes(input);
    first.CheckRegistry();
    const std::string saveError = firstFile.SaveNodes(saved);
    FUZZ_CHECK(saveError.empty(), "saving what was loaded failed: %s", saveError.c_str());

    // A fresh core, so that what it holds after loading comes from saved.xml and not from the
    // first load.
    TFuzzCore second;
    TNodeFile secondFile(second.Core);
    const std::string loadError = secondFile.LoadNodes(saved);
    FUZZ_CHECK(loadError.empty(), "a saved file does not load: %s", loadError.c_str());
    FUZZ_CHECK(Identity(second.Core) == Identity(first.Core),
               "saving and loading changed the registry:\n%s---\n%s", Identity(first.Core).c_str(),
               Identity(second.Core).c_str());
    FUZZ_CHECK(secondFile.SaveNodes(again).empty(), "saving again failed");
    // Comparing bytes also covers what the file holds beyond the fields in Identity.
    FUZZ_CHECK(Contents(again) == Contents(saved), "the same registry is written otherwise");
    return 0;
}
