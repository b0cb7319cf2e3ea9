// The views of the network on their own: the map's layout, the map with its looks, clicks and
// saved pictures, and the Health grid's rows and order.
#include "ui/uCsvExport.h"
#include "ui/uHealthGrid.h"
#include "ui/uMapLayout.h"
#include "ui/uMapPage.h"
#include "ui/uMapView.h"
#include "ui/uNetworkFacts.h"
#include "ui/uStringGrid.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

TTopology Mesh(std::vector<TTopologyNode> nodes) {
    return TTopology(nodes);
}

// ---- layout

struct TLayoutCase {
    const char* Name;
    std::vector<TTopologyNode> Nodes;
    // The group expected for each node. The whole map is compared, so a node that is missing from
    // the layout fails the case just as one in the wrong group does.
    std::map<uint8_t, TMapGroup> Groups;
    // Parents that are named but are not in the mesh, in the order in which the layout must list
    // them; unlike the edges, these are compared in sequence.
    std::vector<uint8_t> Ghosts;
    std::vector<std::tuple<uint8_t, uint8_t, TMapEdgeKind>> Edges;
};

constexpr auto Tree = TMapEdgeKind::Tree;
constexpr auto Circle = TMapEdgeKind::Circle;
constexpr auto Ghost = TMapEdgeKind::Ghost;
constexpr auto InMesh = TMapGroup::Mesh;
constexpr auto InLoop = TMapGroup::Loop;
constexpr auto Unknown = TMapGroup::UnknownParent;

// A node is written as {ID, parent}, with {} where no parent is reported, and an edge runs from
// child to parent. In LoopWithANodeLeadingIntoIt, nodes 3 and 4 name each other, so both of their
// edges are Circle, while 5 only leads into the loop: it shares the loop's group but keeps a Tree
// edge.
const TLayoutCase LayoutCases[] = {
    {"Mesh",
     {{0, {}}, {5, 0}, {1, 0}, {2, 0}, {4, 2}, {3, 2}},
     {{0, InMesh}, {1, InMesh}, {2, InMesh}, {3, InMesh}, {4, InMesh}, {5, InMesh}},
     {},
     {{1, 0, Tree}, {2, 0, Tree}, {3, 2, Tree}, {4, 2, Tree}, {5, 0, Tree}}},
    {"LoopWithANodeLeadingIntoIt",
     {{0, {}}, {1, 0}, {4, 3}, {3, 4}, {5, 4}},
     {{0, InMesh}, {1, InMesh}, {3, InLoop}, {4, InLoop}, {5, InLoop}},
     {},
     {{1, 0, Tree}, {3, 4, Circle}, {4, 3, Circle}, {5, 4, Tree}}},
    {"NodeNamingItself", {{0, {}}, {6, 6}}, {{0, InMesh}, {6, InLoop}}, {}, {{6, 6, Circle}}},
    {"ParentsOutsideTheMesh",
     {{0, {}}, {7, 200}, {8, 7}, {9, 255}},
     {{0, InMesh}, {7, Unknown}, {8, Unknown}, {9, Unknown}},
     {200, 255},
     {{7, 200, Ghost}, {8, 7, Tree}, {9, 255, Ghost}}},
    {"NoRouteReported",
     {{0, {}}, {10, {}}, {11, 10}},
     {{0, InMesh}, {10, TMapGroup::Unrouted}, {11, TMapGroup::Unrouted}},
     {},
     {{11, 10, Tree}}},
    {"NoGateway", {{1, 0}, {2, 1}}, {{1, Unknown}, {2, Unknown}}, {0}, {{1, 0, Ghost}, {2, 1, Tree}}},
};

class MapLayoutCase : public testing::TestWithParam<TLayoutCase> {};

TEST_P(MapLayoutCase, PlacesEachNodeOnceInItsGroupWithTheReportedEdges) {
    const TLayoutCase& c = GetParam();
    const TMapLayout layout(Mesh(c.Nodes));

    std::map<uint8_t, TMapGroup> groups;
    std::set<std::pair<double, double>> places;
    for (const TMapSpot& spot : layout.Spots()) {
        // emplace leaves an existing key alone and reports false, so a second spot for the same ID
        // is caught here instead of replacing the first unnoticed.
        EXPECT_TRUE(groups.emplace(spot.ID, spot.Group).second) << "placed twice: " << int(spot.ID);
        EXPECT_TRUE(places.insert({spot.At.X, spot.At.Y}).second) << "on another node: " << int(spot.ID);
    }
    EXPECT_EQ(groups, c.Groups);
    std::vector<uint8_t> ghosts;
    for (const TMapSpot& ghost : layout.Ghosts())
        ghosts.push_back(ghost.ID);
    EXPECT_EQ(ghosts, c.Ghosts);
    std::vector<std::tuple<uint8_t, uint8_t, TMapEdgeKind>> edges;
    for (const TMapEdge& edge : layout.Edges())
        edges.emplace_back(edge.From, edge.To, edge.Kind);
    EXPECT_THAT(edges, UnorderedElementsAreArray(c.Edges));

    // What stands apart stands below the whole mesh.
    double meshBottom = -1e9;
    // In the NoGateway case no spot is in the Mesh group, so meshBottom stays at -1e9 and the
    // comparison below holds for any normal position.
    for (const TMapSpot& spot : layout.Spots())
        if (spot.Group == TMapGroup::Mesh)
            meshBottom = std::max(meshBottom, spot.At.Y);
    for (const TMapSpot& spot : layout.Spots()) {
        if (spot.Group != TMapGroup::Mesh) {
            EXPECT_GT(spot.At.Y, meshBottom + TMapLayout::LayerHeight) << int(spot.ID);
        }
    }
    // A set, since nodes of one group share a heading: in ParentsOutsideTheMesh the nodes 7, 8 and
    // 9 are all UnknownParent and call for one caption, not three.
    std::set<TMapGroup> apart;
    for (const auto& [id, group] : c.Groups)
        if (group != InMesh)
            apart.insert(group);
    EXPECT_EQ(layout.Captions().size(), apart.size()) << "a heading over each group apart";
}

// The case's name becomes part of the test's name, so it must be unique in the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(MapLayout, MapLayoutCase, testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The children are given out of order, so the order from left to right must come from their IDs.
// Node 2 stands midway between its children 3 and 4, and node 0 midway between its outermost
// children 1 and 5, wherever 2 falls between those.
TEST(MapLayout, LayersByDepthSiblingsInIDOrderParentsCentred) {
    const TMapLayout layout(Mesh({{0, {}}, {5, 0}, {1, 0}, {2, 0}, {4, 2}, {3, 2}}));
    const auto at = [&](uint8_t id) { return layout.SpotOf(id)->At; };
    EXPECT_EQ(at(0).Y, 0);
    for (const uint8_t id : {1, 2, 5})
        EXPECT_EQ(at(id).Y, TMapLayout::LayerHeight);
    EXPECT_EQ(at(3).Y, 2 * TMapLayout::LayerHeight);
    EXPECT_LT(at(1).X, at(2).X);
    EXPECT_LT(at(2).X, at(5).X);
    EXPECT_LT(at(3).X, at(4).X);
    EXPECT_EQ(at(2).X, (at(3).X + at(4).X) / 2);
    EXPECT_EQ(at(0).X, (at(1).X + at(5).X) / 2);
}

// Nine sensors behind a repeater: three columns of three, read down each column, the repeater over
// the middle one; each is reached from its left.
TEST(MapLayout, ManyLeavesOfOneParentStandInABlock) {
    std::vector<TTopologyNode> mesh{{0, {}}, {1, 0}, {2, 0}, {3, 2}};
    for (uint8_t id = 10; id < 19; ++id)
        mesh.push_back({id, 1});
    const TMapLayout layout(Mesh(mesh));
    const auto at = [&](uint8_t id) { return layout.SpotOf(id)->At; };
    for (uint8_t id = 10; id < 19; ++id) {
        // The block fills downwards first: node 14 gives column 4 / 3 = 1 and row 4 % 3 = 1, so it
        // stands one slot to the right of node 10 and on layer 3. The rows start at layer 2
        // because the repeater, node 1, is on layer 1.
        const int column = (id - 10) / 3, row = (id - 10) % 3;
        EXPECT_EQ(at(id).X, at(10).X + column * TMapLayout::SlotWidth) << int(id);
        EXPECT_EQ(at(id).Y, (2 + row) * TMapLayout::LayerHeight) << int(id);
    }
    EXPECT_EQ(at(1).X, at(13).X);
    EXPECT_EQ(at(3).Y, 2 * TMapLayout::LayerHeight) << "too few to stand in a block";
    // Only the edges of the nine leaves, 10 to 18, are Stacked; those of nodes 1, 2 and 3 are not,
    // although 3 is a leaf too.
    for (const TMapEdge& edge : layout.Edges())
        EXPECT_EQ(edge.Stacked, edge.From >= 10) << int(edge.From);
}

// The longest chain and the largest circle the IDs allow: laid out at once.
TEST(MapLayout, ALongChainAndAWholeCircleEnd) {
    // Both meshes hold the IDs 0 to 254, which makes 255 nodes. In the chain each node has the one
    // before it as parent, so node 254 lies 254 layers down. In the circle 1 leads to 2 and so on
    // until 254 leads back to 1, which leaves the gateway outside it and gives 254 Circle edges.
    std::vector<TTopologyNode> chain{{0, {}}}, circle{{0, {}}};
    for (int id = 1; id < 255; ++id) {
        chain.push_back({uint8_t(id), uint8_t(id - 1)});
        circle.push_back({uint8_t(id), uint8_t(id == 254 ? 1 : id + 1)});
    }
    const TMapLayout deep(Mesh(chain));
    ASSERT_EQ(deep.Spots().size(), 255u);
    EXPECT_EQ(deep.SpotOf(254)->At.Y, 254 * TMapLayout::LayerHeight);
    const TMapLayout round(Mesh(circle));
    EXPECT_EQ(round.Spots().size(), 255u);
    EXPECT_EQ(std::count_if(round.Edges().begin(), round.Edges().end(),
                            [](const TMapEdge& edge) { return edge.Kind == TMapEdgeKind::Circle; }),
              254);
}

// ---- the map

TNodeFacts Node(uint8_t id, std::optional<uint8_t> parent, THealthState health = THealthState::Alive) {
    TNodeFacts node;
    node.ID = id;
    // The gateway gets no name, while the others get one built from their ID, such as "Node 4";
    // the tests for the SVG, the grid and the CSV look for these texts.
    node.Sketch = id == 0 ? "" : "Node " + std::to_string(id);
    node.Parent = parent;
    node.Health = health;
    return node;
}

// The facts as a registry would give them: the topology from the parents, each node's route.
TNetworkFacts Facts(std::vector<TNodeFacts> nodes) {
    TNetworkFacts facts;
    std::vector<TTopologyNode> mesh;
    for (const TNodeFacts& node : nodes)
        mesh.push_back({node.ID, node.Parent});
    // The topology has to be built before the loop below asks it for each node's route.
    facts.Topology = TTopology(mesh);
    // Sorted by ID whatever order the caller used, so an index into Nodes counts nodes in ID order
    // and equals the ID only where no ID is skipped.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    for (TNodeFacts& node : nodes)
        node.Route = facts.Topology.Route(node.ID);
    facts.Nodes = std::move(nodes);
    return facts;
}

// The view is shown at a fixed size before each test, which gives the clicks a laid-out viewport
// to land in.
class MapViewTest : public testing::Test {
protected:
    void SetUp() override {
        View.resize(800, 500);
        View.show();
    }
    TMapView View{nullptr};
};

// Layouts() counts how often positions were worked out. Showing equal facts again or changing only
// health and battery must leave it at 1; moving node 3 from parent 2 to parent 1 must raise it to
// 2 and move the node's item.
TEST_F(MapViewTest, LaysOutOnlyWhenTheRoutingTreeChanges) {
    TNetworkFacts facts = Facts({Node(0, {}), Node(1, 0), Node(2, 0), Node(3, 2)});
    View.Show(facts);
    View.Show(facts);
    EXPECT_EQ(View.Layouts(), 1);

    facts.Nodes[3].Health = THealthState::Dead;
    facts.Nodes[3].BatteryLevel = 12;
    View.Show(facts);
    EXPECT_EQ(View.Layouts(), 1) << "new looks only";
    EXPECT_EQ(View.NodeItem(3)->Look().Health, THealthState::Dead);
    EXPECT_EQ(View.NodeItem(3)->Look().LowBattery, 12);

    const QPointF before = View.NodeItem(3)->pos();
    View.Show(Facts({Node(0, {}), Node(1, 0), Node(2, 0), Node(3, 1)}));
    EXPECT_EQ(View.Layouts(), 2);
    EXPECT_NE(View.NodeItem(3)->pos(), before);
}

// Nodes 4 and 5 name each other and 7 names a parent that is not there, so the test covers both a
// loop and an unknown parent. Node 1 has a sound route and serves as the reference for position
// and for the missing warning.
TEST_F(MapViewTest, BrokenRoutesStandApartWithAWarning) {
    View.Show(Facts({Node(0, {}), Node(1, 0), Node(4, 5), Node(5, 4), Node(7, 200)}));
    for (const uint8_t id : {4, 5, 7}) {
        EXPECT_TRUE(View.NodeItem(id)->Look().Warning) << int(id);
        EXPECT_GT(View.NodeItem(id)->pos().y(), View.NodeItem(1)->pos().y()) << int(id);
    }
    EXPECT_FALSE(View.NodeItem(1)->Look().Warning);
    int ghosts = 0;
    for (QGraphicsItem* item : View.scene()->items())
        ghosts += dynamic_cast<TMapGhostItem*>(item) != nullptr;
    EXPECT_EQ(ghosts, 1) << "node 200, which is not in the mesh";
}

// What a saved SVG drawing holds: the shapes filled as a node's body is, and every text.
struct TSvgContent {
    // Elements other than groups and texts whose own or inherited fill is one of the body colours.
    int Bodies = 0;
    std::vector<std::string> Texts;
};

TSvgContent ReadSvg(const QString& fileName) {
    // Body colours are taken from TMapStyle, so a change of palette needs no change here.
    // QColor::name() gives lower-case hex, which is why fills from the file are lowered before the
    // lookup.
    std::set<QString> bodyFills{TMapStyle::GatewayColour().name()};
    for (const THealthState state :
         {THealthState::Unknown, THealthState::Alive, THealthState::Silent, THealthState::Dead})
        bodyFills.insert(TMapStyle::HealthColour(state).name());
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    TSvgContent content;
    std::vector<QString> fills{"none"}; // a group's fill holds for what it holds
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Undoes the push made when this group opened. It must come before the check for start
        // elements, which skips all end elements; the "none" at the bottom of the stack then
        // outlives every group.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g"))
            fills.pop_back();
        if (token != QXmlStreamReader::StartElement)
            continue;
        // A shape without a fill of its own takes that of the innermost open group. A group pushes
        // its effective fill even when it only inherits one, so that each closing tag has exactly
        // one entry to pop.
        const QStringView fill = xml.attributes().value("fill");
        const QString own = fill.isEmpty() ? fills.back() : fill.toString();
        if (xml.name() == QLatin1String("g"))
            fills.push_back(own);
        else if (xml.name() == QLatin1String("text"))
            content.Texts.push_back(xml.readElementText().trimmed().toStdString());
        else
            content.Bodies += bodyFills.count(own.toLower()) > 0;
    }
    // The loop also stops at malformed XML, since atEnd() turns true on an error, so a drawing cut
    // short shows up only here.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return content;
}

// The repeater mark, battery badge, update progress and highlight are all switched on, so any of
// them drawn in a body's colour would push the count above the seven nodes. Nodes 5 and 6 add one
// without a route and one that names itself, which must be drawn as well.
TEST_F(MapViewTest, SavedSvgHasOneShapePerNode) {
    TNodeFacts repeater = Node(2, 0);
    repeater.Repeater = true;
    TNodeFacts low = Node(3, 2);
    low.BatteryLevel = 9;
    TNodeFacts updating = Node(4, 2, THealthState::Silent);
    updating.UpdateProgress = 40;
    View.Show(Facts({Node(0, {}), Node(1, 0), repeater, low, updating, Node(5, {}), Node(6, 6)}));
    View.SetHighlightedNode(3);
    QTemporaryDir dir;
    const QString file = dir.filePath("map.svg");
    ASSERT_EQ(View.SaveImage(file), QString());

    const TSvgContent svg = ReadSvg(file);
    EXPECT_EQ(svg.Bodies, 7);
    // Whole texts are compared, so the "4" within "Node 4" does not count as a second label for
    // node 4.
    for (const char* id : {"0", "1", "2", "3", "4", "5", "6"})
        EXPECT_EQ(std::count(svg.Texts.begin(), svg.Texts.end(), id), 1) << id;
    EXPECT_EQ(std::count(svg.Texts.begin(), svg.Texts.end(), "9%"), 1) << "the battery badge";
    EXPECT_EQ(std::count(svg.Texts.begin(), svg.Texts.end(), "Node 4"), 1);
}

TEST_F(MapViewTest, SavesAPngAndTellsWhyNot) {
    View.Show(Facts({Node(0, {}), Node(1, 0)}));
    QTemporaryDir dir;
    const QString file = dir.filePath("map.png");
    ASSERT_EQ(View.SaveImage(file), QString());
    const QImage image(file);
    EXPECT_FALSE(image.isNull());
    // A node is 2 * HalfWidth wide, and the other factor of 2 is the scale, so this asks for at
    // least one node's width at double size.
    EXPECT_GE(image.width(), 2 * 2 * TMapNodeItem::HalfWidth) << "drawn at twice its size";
    EXPECT_NE(View.SaveImage(dir.filePath("no/such/folder/map.png")), QString());
}

TEST(MapPage, ControlZeroFitsTheMapAgainAfterAZoom) {
    TMapPage page({}, nullptr);
    page.resize(800, 500);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    TMapView& view = *page.View();
    view.Show(Facts({Node(0, {}), Node(1, 0), Node(2, 0)}));
    // m11 is the horizontal scale of the view, so a larger value means zoomed in.
    const double fitted = view.transform().m11();
    // A wheel notch is 120 units, so 480 turns it four notches forward, at the middle of the 800
    // by 500 page. The event goes to the viewport, which is where a scroll area receives its mouse
    // input.
    QWheelEvent wheel(QPointF(400, 250), view.viewport()->mapToGlobal(QPointF(400, 250)), {}, QPoint(0, 480),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(view.transform().m11(), fitted);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view.transform().m11(), fitted);
}

TEST_F(MapViewTest, ClicksTellTheNodeUnderTheMouse) {
    View.Show(Facts({Node(0, {}), Node(1, 0), Node(2, 0)}));
    QSignalSpy clicked(&View, &TMapView::NodeClicked);
    QSignalSpy activated(&View, &TMapView::NodeActivated);
    QSignalSpy menu(&View, &TMapView::NodeMenuRequested);
    const QPoint node2 = *View.NodePosition(2);

    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, node2);
    QTest::mouseDClick(View.viewport(), Qt::LeftButton, {}, node2);
    // The context menu event is built and sent by hand, because a right click simulated by QTest
    // does not produce one.
    QContextMenuEvent right(QContextMenuEvent::Mouse, node2, View.viewport()->mapToGlobal(node2));
    QApplication::sendEvent(View.viewport(), &right);
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    // The double click contains presses and releases of its own and may report further clicks, so
    // only a minimum is asked for; the loop then requires that each one names node 2.
    ASSERT_GE(clicked.size(), 1);
    EXPECT_EQ(clicked.first().first().value<uint8_t>(), 2);
    for (const QList<QVariant>& click : clicked)
        EXPECT_EQ(click.first().value<uint8_t>(), 2) << "the empty corner is no node";
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.first().first().value<uint8_t>(), 2);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu.first().first().value<uint8_t>(), 2);
}

// ---- the Health grid

std::vector<std::string> Column(const TStringGrid& grid, int column) {
    // Reads through the grid's own model, so the cells come in the order the rows have after
    // sorting.
    std::vector<std::string> cells;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        cells.push_back(grid.model()->index(row, column).data().toString().toStdString());
    return cells;
}

TEST(HealthGrid, OneRowPerNodeInIDOrderSortableByEachColumn) {
    TNodeFacts relay = Node(10, 2);
    relay.SinceHeard = 130;
    relay.Interval = 60;
    relay.IntervalLearned = true;
    relay.Counts = {5, 1, 2, 0};
    relay.BatteryLevel = 87;
    // Nodes 7 and 8 name each other, which gives the grid its loop. The interval of 900 seconds is
    // not marked as learned, and so is expected to read "15 min (default)", where the learned one
    // of node 10 reads "60 s".
    TNodeFacts looping = Node(7, 8, THealthState::Silent);
    looping.SinceHeard = 20;
    looping.Interval = 900;
    TNodeFacts other = Node(8, 7, THealthState::Dead);
    other.SinceHeard = 600;
    TNetworkFacts facts =
        Facts({Node(0, {}), relay, Node(2, 0, THealthState::Unknown), looping, other, Node(255, {})});
    THealthPage page({}, nullptr);
    page.Show(facts);
    page.Grid()->Model()->Flush();
    const TStringGrid& grid = *page.Grid();

    EXPECT_THAT(Column(grid, THealthGridModel::Node), ElementsAre("2", "7", "8", "10"))
        << "no gateway, no broadcast address; 10 after 8";
    std::vector<std::string> row;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        row.push_back(grid.model()->index(3, column).data().toString().toStdString());
    // Row 3 is node 10, the last in ID order. Its 130 seconds since it was heard read as "2 min
    // ago", and the last two cells are its parent 2 and its two hops, by way of node 2 to the
    // gateway.
    EXPECT_THAT(row,
                ElementsAre("10", "Node 10", "alive", "2 min ago", "60 s", "5", "1", "2", "87%", "2", "2"));
    EXPECT_EQ(grid.model()->index(1, THealthGridModel::Interval).data().toString(), "15 min (default)");

    // The sort stays in force after the call, so the last one made, by State descending, is the
    // order that the CSV and the second Show are checked against.
    const auto sortedBy = [&](THealthGridModel::TColumn column, Qt::SortOrder order) {
        page.Grid()->sortByColumn(column, order);
        return Column(grid, THealthGridModel::Node);
    };
    EXPECT_THAT(sortedBy(THealthGridModel::Hops, Qt::AscendingOrder), ElementsAre("2", "10", "7", "8"))
        << "by depth, then the loop, whatever its text";
    EXPECT_EQ(grid.model()->index(2, THealthGridModel::Hops).data().toString(), "loop");
    // The ages are 20 seconds for node 7, 130 for 10 and 600 for 8, while node 2 has none set.
    EXPECT_THAT(sortedBy(THealthGridModel::LastHeard, Qt::AscendingOrder), ElementsAre("7", "10", "8", "2"))
        << "the node never heard last";
    EXPECT_THAT(sortedBy(THealthGridModel::State, Qt::DescendingOrder), ElementsAre("2", "8", "7", "10"));

    // "Export CSV…" writes the rows as they stand.
    QTemporaryDir dir;
    const QString csv = dir.filePath("health.csv");
    ASSERT_EQ(SaveViewCsv(grid, csv), QString());
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The heading and four rows make at least five pieces; a line end after the last row adds an
    // empty one.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0].trimmed(),
              "Node,Name,State,Last heard,Interval,Received,Sent,Errors,Battery,Parent,Hops");
    EXPECT_TRUE(lines[1].startsWith("2,Node 2,unknown,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[4].startsWith("10,Node 10,alive,2 min ago,60 s,5,1,2,87%,2,2"))
        << lines[4].toStdString();

    // New ages keep the order the user chose.
    facts.Nodes[1].SinceHeard = 10'000;
    // Nodes[1] is node 2, since Facts sorted the list as 0, 2, 7, 8, 10, 255. Its state is
    // unchanged, so the order by State must hold.
    page.Show(facts);
    page.Grid()->Model()->Flush();
    EXPECT_THAT(Column(grid, THealthGridModel::Node), ElementsAre("2", "8", "7", "10"));
}

TEST(NetworkFacts, StatusTextCountsTheNodesWithAHealth) {
    // Node() marks 0 and 255 as Alive by default, so counting the gateway or the broadcast address
    // would give more than the nine nodes and seven alive expected here.
    const TNetworkFacts facts =
        Facts({Node(0, {}), Node(1, 0), Node(2, 0), Node(3, 0), Node(4, 0), Node(5, 0), Node(6, 0),
               Node(7, 0), Node(8, 0, THealthState::Silent), Node(9, 0, THealthState::Dead), Node(255, {})});
    EXPECT_EQ(NodesStatusText(SummaryOf(facts)), QStringLiteral("Nodes: 9 · 7 alive · 1 silent · 1 dead"));
}

} // namespace
