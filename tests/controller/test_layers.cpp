// The layers as the sources and the build have them: no folder includes one that includes it,
// and the controller, with `zarnet serve` over it, knows no window.
#include "uProcessRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {

// The macro has to be a string literal, since it is joined with "/src" at compile time.
const QString Sources = QStringLiteral(ZARNET_SOURCE_DIR "/src");

struct TInclude {
    QString File; // relative to src/
    QString Header;
    bool System = false; // <...>
};

// Reads the text of the files directly in the folder, not those in subfolders. Nothing is
// preprocessed, so an include inside an #if counts whether or not it is compiled. A file that
// can't be opened adds nothing.
std::vector<TInclude> Includes(const QString& folder) {
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    std::vector<TInclude> includes;
    for (QDirIterator it(Sources + "/" + folder, {"*.h", "*.cpp"}, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString name = QDir(Sources).relativeFilePath(file.fileName());
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
            if (const auto match = include.match(line); match.hasMatch())
                includes.push_back({name, match.captured(2), match.captured(1) == "<"});
    }
    return includes;
}

QStringList Folders() {
    return QDir(Sources).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The folders each folder's files include, itself left out.
std::map<QString, QSet<QString>> FolderGraph() {
    const QStringList folders = Folders();
    std::map<QString, QSet<QString>> graph;
    for (const QString& folder : folders) {
        // Makes an entry even for a folder that includes no other, because PathBack looks folders
        // up with at(), which throws on a missing key.
        graph[folder];
        for (const TInclude& include : Includes(folder)) {
            // The first part of the path names the folder: "model/uClock.h" gives "model". A
            // header without a slash gives its own file name, which is no folder and drops out.
            const QString target = include.Header.section('/', 0, 0);
            if (!include.System && target != folder && folders.contains(target))
                graph[folder].insert(target);
        }
    }
    return graph;
}

// A path from `from` back to `to`, or none.
QStringList PathBack(const std::map<QString, QSet<QString>>& graph, const QString& from, const QString& to,
                     QSet<QString>& seen) {
    if (from == to)
        return {to};
    // The set is shared by all branches of the search. A folder seen before has either failed
    // already or is still on the current path, so going in again could find nothing new and might
    // never end.
    if (seen.contains(from))
        return {};
    seen.insert(from);
    for (const QString& next : graph.at(from))
        if (QStringList path = PathBack(graph, next, to, seen); !path.isEmpty())
            return QStringList{from} + path;
    return {};
}

TEST(Layers, NoFolderIncludesAFolderThatIncludesIt) {
    const auto graph = FolderGraph();
    // With a wrong source path the graph would be empty and the loop below would pass without
    // checking anything.
    ASSERT_TRUE(graph.count("core") && graph.count("controller") && graph.count("ui"));
    for (const auto& [folder, targets] : graph)
        for (const QString& target : targets) {
            // Every edge starts with a fresh set; folders marked in the search for one target say
            // nothing about another.
            QSet<QString> seen;
            const QStringList loop = PathBack(graph, target, folder, seen);
            // The path starts at the included folder, so the message shows the full circle, such
            // as "core -> controller -> core".
            EXPECT_TRUE(loop.isEmpty()) << folder.toStdString() << " -> " << loop.join(" -> ").toStdString();
        }
}

TEST(Layers, TheControllerIncludesNoWindowHeader) {
    const QDir qt(QStringLiteral(ZARNET_QT_INCLUDE_ROOT));
    // If the Qt headers weren't found here, each exists() below would be false and a bare window
    // header would go unnoticed.
    ASSERT_TRUE(qt.exists("QtCore/QObject")) << qt.path().toStdString();
    const std::vector<TInclude> includes = Includes("controller");
    ASSERT_FALSE(includes.empty());
    for (const TInclude& include : includes) {
        // Qt headers can be included without their module, as in <QWidget>, so the bare name is
        // looked up in the folders of both window modules. Only direct includes are checked, not
        // what those headers include in turn.
        const QString header = include.Header.section('/', -1);
        const bool window =
            include.Header.startsWith("ui/") || include.Header.startsWith("QtGui/") ||
            include.Header.startsWith("QtWidgets/") ||
            (include.System && (qt.exists("QtGui/" + header) || qt.exists("QtWidgets/" + header)));
        EXPECT_FALSE(window) << include.File.toStdString() << " includes " << include.Header.toStdString();
    }
}

TEST(Layers, TheServiceLinksNoWindowLibrary) {
    // The dynamic section names the libraries the program itself asks for, not those its libraries
    // pull in.
    const TProcessRun run = RunProcess(
        QStringLiteral("readelf"), {"--dynamic", QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet/zarnet")});
    ASSERT_TRUE(run.Ended && run.Status == 0) << run.Errors.toStdString();
    // A library that must be there shows that the output really is the list; the two checks after
    // it would also pass on empty output.
    EXPECT_TRUE(run.Output.contains("libQt6Core")) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains("libQt6Gui")) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains("libQt6Widgets")) << run.Output.toStdString();
}

} // namespace
