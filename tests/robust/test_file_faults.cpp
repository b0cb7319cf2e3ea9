/*
 * Feeds cut and oversized files to the node file and firmware loaders and checks what they keep,
 * report and use in memory. For node files, a core with known nodes is turned into text and saved,
 * then each shortened copy is loaded into a fresh core and compared with that text. The firmware
 * tests write sparse files into the fixture's temporary folder and load them through a repository.
 * The fixture also fixes the clock for as long as a test runs.
 */
#include "core/uNodeFile.h"
#include "firmware/uFirmwareRepository.h"
#include "uEventRecorder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertions return from this helper only, not from the test that called it, and they need its
// return type to be void.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// What a node file gives back of a node.
std::string Describe(const TNode& node) {
    std::string text = std::to_string(node.ID) + " " + node.Sketch + " " + node.Version + " " +
                       std::to_string(node.Battery) + std::to_string(node.Fennick) +
                       std::to_string(node.ZARBootloader);
    for (const auto& sensor : node.Sensors)
        text +=
            " " + std::to_string(sensor->ID) + ":" + std::to_string(sensor->Type) + ":" + sensor->Description;
    return text;
}

// Keeps the order of the core's nodes, so comparing two registries checks order as well as
// content.
std::vector<std::string> Registry(const TZarnet& core) {
    std::vector<std::string> nodes;
    for (const auto& node : core.Nodes)
        nodes.push_back(Describe(*node));
    return nodes;
}

class FileFaults : public testing::Test {
protected:
    // The fixed clock is not part of the fixture object, so the destructor has to clear it for the
    // tests that follow.
    FileFaults() { FixClock(TFixedTime{46023.5, 46023.5}); }
    ~FileFaults() override { FixClock(std::nullopt); }

    std::string PathOf(const char* name) const { return Folder.filePath(name).toStdString(); }

    // Saving syncs the file to disk; a memory file system keeps thousands of saves quick.
    QTemporaryDir Folder{QDir("/dev/shm").isReadable() ? QStringLiteral("/dev/shm/zarnet-robust-XXXXXX")
                                                       : QDir::tempPath() + "/zarnet-robust-XXXXXX"};
};

// Three nodes with sensors, saved as the program saves them.
QByteArray SavedNodeFile(const std::string& path, std::vector<std::string>& registry) {
    TRecordingCore saver;
    saver.Core.AddDefaultNodes();
    const struct {
        uint8_t ID;
        const char* Sketch;
        bool Battery;
    } nodes[] = {{3, "Weather", true}, {7, "Cellar", false}, {12, "Garden light", true}};
    for (const auto& n : nodes) {
        TNode* node = saver.Core.AddNode(n.ID);
        node->Sketch = n.Sketch;
        node->Version = "1." + std::to_string(n.ID);
        node->Battery = n.Battery;
        for (uint8_t child : {uint8_t(1), uint8_t(2), uint8_t(255)}) {
            TSensor* sensor = node->AddSensor(child);
            // The sum wraps at 256: child 255 of node 3 gets type 2, so types differ between nodes
            // and stay within a byte.
            sensor->Type = static_cast<uint8_t>(child + n.ID);
            sensor->Description = "sensor " + std::to_string(child);
        }
    }
    // Taken from memory before saving, so a value lost by the save shows up as a difference after
    // loading.
    registry = Registry(saver.Core);
    EXPECT_EQ(TNodeFile(saver.Core).SaveNodes(path), "");
    return ReadFile(QString::fromStdString(path));
}

TEST_F(FileFaults, FileCutAtEveryByteLoadsTheNodesItHoldsWholeAndIsKeptAsBad) {
    const std::string path = PathOf("Zarnet.xml");
    std::vector<std::string> saved;
    const QByteArray full = SavedNodeFile(PathOf("full.xml"), saved);
    // The two default nodes and the three added ones.
    ASSERT_EQ(saved.size(), 5u);

    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const QByteArray prefix = full.left(cut);
        WriteFile(QString::fromStdString(path), prefix);
        // A new core for each cut, so no node from the round before can hide a loss.
        TRecordingCore loader;
        loader.Core.AddDefaultNodes();
        TNodeFile loaderFile(loader.Core);
        const std::string error = loaderFile.LoadNodes(path);

        // The gateway and broadcast nodes come first and are never taken from the file.
        const size_t whole = static_cast<size_t>(std::max<qsizetype>(0, prefix.count("</Node>") - 2));
        // A node counts once its closing tag is in the file. With three closing tags whole is 1,
        // so the two defaults and node 3 are expected; with none or one the difference is negative
        // and becomes 0.
        std::vector<std::string> expected{saved[0], saved[1]};
        expected.insert(expected.end(), saved.begin() + 2, saved.begin() + 2 + static_cast<long>(whole));
        ASSERT_EQ(Registry(loader.Core), expected);

        // A cut that loses only trailing white space loses no data, so it must load without an
        // error.
        const bool complete = prefix.trimmed() == full.trimmed();
        ASSERT_EQ(error.empty(), complete) << error;
        if (complete)
            continue;
        // Saving after a failed load must first set the damaged bytes aside, unchanged, under the
        // same name with .bad added.
        ASSERT_EQ(loaderFile.SaveNodes(path), "");
        ASSERT_EQ(ReadFile(QString::fromStdString(path + ".bad")), prefix);
    }
}

// A file of the given size that takes no room: text at its start and end, nothing between.
void WriteSparseFile(const QString& path, qint64 size, const QByteArray& head, const QByteArray& tail) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(head), head.size());
    // Seeking past the end leaves a hole that reads as zero bytes. The tail ends exactly at the
    // given size.
    ASSERT_TRUE(file.seek(size - tail.size()));
    ASSERT_EQ(file.write(tail), tail.size());
}

// On Linux ru_maxrss is the highest use so far in KiB and never falls, so callers compare two
// readings.
long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

constexpr qint64 HundredMegabytes = 100 << 20;

TEST_F(FileFaults, HundredMegabyteHexFileIsReadInBoundedMemory) {
    // One record, a hundred megabytes without a line break (one overlong line), one record.
    WriteFile(Folder.filePath(TFirmwareRepository::TableName), "Type,Name,Version,File\n1,Big,1,big.hex\n");
    // Each record carries one byte: 05 at address 0 and 07 at address 0x10. Their checksums hold,
    // as 01+05+FA and 01+10+07+E8 both end in 00, so both must arrive despite the long line
    // between them.
    WriteSparseFile(Folder.filePath("big.hex"), HundredMegabytes, ":0100000005FA\n", "\n:0100100007E8\n");
    const long peakBefore = PeakMemoryKiB();

    TFirmwareRepository repository;
    ASSERT_TRUE(repository.Load(Folder.path().toStdString()));
    const TFirmware* image = repository.FindFirmware(1, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Loaded);
    EXPECT_EQ(image->Data[0x00], 0x05);
    EXPECT_EQ(image->Data[0x10], 0x07);
    EXPECT_EQ(image->Blocks, 8);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer holds freed chunks in quarantine, so its peak says nothing
    // The limit is 32 MiB, under a third of the file, so reading it in one piece would exceed it.
    EXPECT_LT(PeakMemoryKiB() - peakBefore, 32 * 1024) << "the file must never be held whole";
#else
    // Keeps the variable used in sanitized builds, where the comparison is left out.
    static_cast<void>(peakBefore);
#endif
}

TEST_F(FileFaults, HundredMegabyteFirmwareTableIsRefused) {
    WriteSparseFile(Folder.filePath(TFirmwareRepository::TableName), HundredMegabytes,
                    "Type,Name,Version,File\n", "\n");
    TFirmwareRepository repository;
    std::vector<std::string> errors;
    // Set before Load, so that errors raised while loading are caught. Other categories are
    // ignored.
    repository.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
        if (category == "ERROR")
            errors.push_back(text);
    };
    EXPECT_FALSE(repository.Load(Folder.path().toStdString()));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("firmware_config.csv"), std::string::npos) << errors[0];
    EXPECT_EQ(repository.Count(), 0u);
}

} // namespace
