// zarnet map: a node file's mesh as Graphviz takes it, and as JSON.
#include "uProcessRun.h"
#include "uZarnetRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

const std::string Parents = ZARNET_TEST_DATA_DIR "/nodefiles/parents.xml";

// The ID of every node Graphviz drew, from the titles of the SVG's node groups.
std::vector<std::string> DrawnNodes(const QByteArray& svg) {
    std::vector<std::string> titles;
    QXmlStreamReader xml(svg);
    // Graphviz gives the whole graph and each edge a g group with a title too, so a title counts
    // only while the last g opened is of class node. The edge titled n3->n2 is skipped this way.
    bool inNode = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"g")
            inNode = xml.attributes().value("class") == u"node";
        else if (inNode && xml.isStartElement() && xml.name() == u"title")
            titles.push_back(xml.readElementText().toStdString());
    }
    // A parse error also ends the loop, since atEnd() then turns true; without this check a
    // cut-off SVG would pass for one with fewer nodes.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return titles;
}

// The DOT text is compared line by line and then given to dot itself, because lines can look right
// and still not parse.
TEST(MapTool, DotIsAGraphGraphvizDraws) {
    const TRun run = Zarnet({"map", Parents, "--dot"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Lines.front(), "digraph Zarnet {");
    EXPECT_THAT(run.Lines, Contains("  n3 -> n2;"));
    // The doubled backslash leaves \n as two characters in the DOT text; Graphviz breaks the label
    // there, while the statement stays on one output line.
    EXPECT_THAT(run.Lines, Contains("  n7 [label=\"7\\nLeft\\n(loop)\", color=red, fontcolor=red];"));
    EXPECT_THAT(run.Lines, Contains("  n9 -> n9 [color=red];"));
    EXPECT_THAT(run.Lines,
                Contains("  n10 [label=\"10\\nOrphan\\n(no route)\", style=dashed, color=gray40];"));
    EXPECT_THAT(run.Lines,
                Contains("  n14 [label=\"14\\nLost\\n(unknown parent)\", color=orange, fontcolor=orange];"));
    EXPECT_THAT(run.Lines, Contains("  n255 [label=\"255\\n(not in the mesh)\", style=dotted];"));

    QTemporaryDir folder;
    const QString dotFile = folder.filePath("map.dot");
    QFile file(dotFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const std::string& line : run.Lines)
        file.write(QByteArray::fromStdString(line + "\n"));
    // Closing flushes the buffer; dot is another process and would otherwise find the file short.
    file.close();
    const TProcessRun dot = RunProcess("dot", {"-Tsvg", dotFile});
    ASSERT_EQ(dot.Status, 0) << dot.Errors.toStdString();
    // Eleven nodes of the mesh and 255 make twelve titles. Their order in the SVG is left to
    // Graphviz, but a missing, extra or repeated node still fails.
    EXPECT_THAT(DrawnNodes(dot.Output.toUtf8()),
                UnorderedElementsAreArray(std::vector<std::string>{"n0", "n2", "n3", "n7", "n8", "n9", "n10",
                                                                   "n11", "n12", "n13", "n14", "n255"}))
        << "one shape per node, the one outside the mesh included";
}

TEST(MapTool, JsonGivesEachNodeItsRouteAndHops) {
    const TRun run = Zarnet({"map", Parents, "--json"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_EQ(run.Lines.size(), 1u);
    // Text that is no JSON gives an empty array here rather than an error, and then the count
    // below fails.
    const QJsonArray nodes =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.Lines[0]))["Nodes"].toArray();
    std::map<int, QJsonObject> byID;
    for (const auto& node : nodes)
        byID[node.toObject()["ID"].toInt()] = node.toObject();
    // Counted before the lookups, since byID[...] would add an empty object for an ID that is
    // missing.
    EXPECT_EQ(byID.size(), 11u) << "the broadcast address is no node of the mesh";
    // The whole object is compared, so a field added or lost fails too. Two hops: one to node 2,
    // one more from there.
    EXPECT_EQ(byID[3],
              (QJsonObject{{"ID", 3}, {"Sketch", "Relay"}, {"Parent", 2}, {"Route", "routed"}, {"Hops", 2}}));
    EXPECT_EQ(byID[8]["Route"], "loop");
    EXPECT_TRUE(byID[8]["Hops"].isNull());
    EXPECT_EQ(byID[14]["Route"], "unknown parent");
    EXPECT_EQ(byID[10]["Route"], "unrouted");
    EXPECT_TRUE(byID[13]["Parent"].isNull());
}

struct TBadMap {
    const char* Name;
    std::vector<std::string> Args;
    const char* Error;
};

// GoogleTest finds this by argument-dependent lookup and shows a failed case by its name instead
// of dumping the struct's bytes.
void PrintTo(const TBadMap& value, std::ostream* out) {
    *out << value.Name;
}

class BadMap : public testing::TestWithParam<TBadMap> {};

TEST_P(BadMap, EndsWithStatus2AndTheReason) {
    const TRun run = Zarnet(GetParam().Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Lines.empty());
    EXPECT_THAT(run.Err, HasSubstr(GetParam().Error));
}

// A missing or damaged file ends with status 2 just as a usage error does. Name becomes part of
// the test's name, so it must be unique and hold letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, BadMap,
    testing::Values(
        TBadMap{"NoFile", {"map"}, "zarnet map: no node file given\nTry 'zarnet map --help'."},
        TBadMap{"TwoFiles", {"map", "a.xml", "b.xml"}, "unexpected argument 'b.xml': one node file at most"},
        TBadMap{"TwoFormats", {"map", Parents, "--dot", "--json"}, "give either --dot or --json"},
        TBadMap{"UnknownOption", {"map", Parents, "--svg"}, "unknown option '--svg'"},
        TBadMap{"Missing",
                {"map", "/nonexistent/Zarnet.xml"},
                "zarnet map: cannot read /nonexistent/Zarnet.xml: No such file or directory"},
        TBadMap{"Damaged",
                {"map", ZARNET_TEST_DATA_DIR "/nodefiles/truncated.xml"},
                "truncated.xml line 5: Premature end of document."}),
    [](const testing::TestParamInfo<TBadMap>& info) { return std::string(info.param.Name); });

TEST(MapTool, HelpNamesTheFormats) {
    const TRun run = Zarnet({"map", "--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_THAT(run.Lines, Contains("  --json"));
}

} // namespace
