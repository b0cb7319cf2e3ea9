/*
 * Loads a node file into a core that talks to fake links, works out the topology of its nodes and
 * prints that as DOT or JSON. MapCommand drives it all: options first, then the file, then one of
 * the two printers. The printers only read; both walk topology.Nodes() and fetch each node's
 * sketch from the same core the topology was made from. Nothing reaches the output stream unless
 * the whole file has loaded, so a failed run leaves no half graph behind.
 */
#include "uMapCommand.h"

#include "controller/uTopology.h"
#include "core/uCommandLineText.h"
#include "core/uFakeLinks.h"
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"
#include "uJsonOut.h"
#include "uOptions.h"

#include <algorithm>
#include <ostream>

namespace {

enum class TFormat { Unset, Dot, Json };

struct TMapArguments {
    TFormat Format = TFormat::Unset;
    bool Help = false;
};

// Giving the same format twice is accepted; only two different ones clash. The text returned
// becomes the option's error in ParseOptions.
std::string SetFormat(TMapArguments& arguments, TFormat format) {
    if (arguments.Format != TFormat::Unset && arguments.Format != format)
        return "give either --dot or --json";
    arguments.Format = format;
    return {};
}

// The actions keep a reference to the arguments, which must outlive the returned list.
std::vector<TToolOption> Options(TMapArguments& a) {
    return {
        {"--dot", "", [&a](const std::string&) { return SetFormat(a, TFormat::Dot); }},
        {"--json", "", [&a](const std::string&) { return SetFormat(a, TFormat::Json); }},
        FlagOption("--help", a.Help),
    };
}

void PrintUsage(std::ostream& out, const std::vector<TToolOption>& options) {
    out << "usage: zarnet map FILE.xml [options]\n"
           "Prints the mesh of a node file: each node with the parent it reported last, as Graphviz DOT\n"
           "(the default; render it with 'dot -Tsvg') or as one JSON object. A node whose parent chain\n"
           "loops or names a node outside the mesh is marked.\n\n"
           "options:\n"
        << OptionList(options);
}

// The registry as the program has it at start-up with this node file.
struct TLoadedNetwork {
    // The links stand before Core, which gets their addresses: members are built in this order and
    // destroyed in reverse, so Core never outlives them.
    TFakeLink Serial, TCP;
    TFakeRelay Relay;
    TZarnet Core{&Serial, &TCP, &Relay};
};

std::string NodeName(uint8_t id) {
    return "n" + std::to_string(id);
}

// A text inside a DOT string: the grids' visible bytes, with quotes and backslashes escaped.
std::string DotText(const std::string& bytes) {
    // A quote would end the DOT string and a backslash would start an escape, so each gets a
    // backslash before it: a"b becomes a\"b.
    std::string text;
    for (const char c : VisibleBytes(bytes)) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text;
}

// How a route shows: its marker under the label and the attributes of the node and its edge.
struct TRouteStyle {
    const char* Marker;
    const char* Node;
    const char* Edge;
};

// The texts are pasted into the output as they are. Marker goes inside the label's quotes, where
// \n is DOT's own line break; Node continues an attribute list already begun, hence the leading
// comma; Edge brings its own brackets.
TRouteStyle StyleOf(const TTopology& topology, uint8_t id) {
    switch (topology.Route(id).Kind) {
    case TRouteKind::Loop:
        return {"\\n(loop)", ", color=red, fontcolor=red", " [color=red]"};
    case TRouteKind::UnknownParent:
        return {"\\n(unknown parent)", ", color=orange, fontcolor=orange", " [style=dashed]"};
    case TRouteKind::Unrouted:
        // A node that never told its parent is merely not placed; one whose chain breaks above it is told
        // why.
        return {topology.Parent(id) ? "\\n(no route)" : "", ", style=dashed, color=gray40",
                " [style=dashed]"};
    case TRouteKind::Routed:
        break;
    }
    return {"", "", ""};
}

void PrintDot(std::ostream& out, const TZarnet& core, const TTopology& topology) {
    out << "digraph Zarnet {\n"
           "  rankdir=BT;\n"
           "  node [shape=ellipse];\n";
    std::vector<uint8_t> outside; // parents named that are no node of the mesh
    for (const uint8_t id : topology.Nodes()) {
        // Used without a null check: this relies on the topology coming from this very core.
        const TNode* node = core.FindNode(id);
        const TRouteStyle style = StyleOf(topology, id);
        std::string label = std::to_string(id);
        // The line break is added outside DotText, which would double its backslash.
        if (!node->Sketch.empty())
            label += "\\n" + DotText(node->Sketch);
        out << "  " << NodeName(id) << " [label=\"" << label << style.Marker << '"'
            << (id == TTopology::Gateway ? ", shape=box" : "") << style.Node << "];\n";
        const std::optional<uint8_t> parent = topology.Parent(id);
        // The gateway is the root of the drawing and gets no edge, even if a parent is stored for
        // it.
        if (!parent || id == TTopology::Gateway)
            continue;
        out << "  " << NodeName(id) << " -> " << NodeName(*parent) << style.Edge << ";\n";
        // Several nodes may name the same missing parent, which is to be drawn once. If 5 and 7
        // both name an unlisted 9, there are two edges to n9 but one dotted n9.
        if (!topology.Listed(*parent) && std::find(outside.begin(), outside.end(), *parent) == outside.end())
            outside.push_back(*parent);
    }
    for (const uint8_t id : outside)
        out << "  " << NodeName(id) << " [label=\"" << int(id) << "\\n(not in the mesh)\", style=dotted];\n";
    out << "}\n";
}

void PrintJson(std::ostream& out, const TZarnet& core, const TTopology& topology) {
    TJsonWriter json;
    json.BeginObject().Key("Nodes").BeginArray();
    for (const uint8_t id : topology.Nodes()) {
        const TRoute route = topology.Route(id);
        const std::optional<uint8_t> parent = topology.Parent(id);
        // A missing parent, and the hops of a node that is not routed, are written as null, so
        // every object has the same keys. Both are made optional<long long> because that is the
        // optional type the writer has an overload for.
        json.BeginObject()
            .Field("ID", id)
            .Field("Sketch", core.FindNode(id)->Sketch)
            .Field("Parent", parent ? std::optional<long long>(*parent) : std::nullopt)
            .Field("Route", RouteName(route.Kind))
            .Field("Hops",
                   route.Kind == TRouteKind::Routed ? std::optional<long long>(route.Hops) : std::nullopt)
            .EndObject();
    }
    json.EndArray().EndObject();
    out << json.Text() << '\n';
}

} // namespace

int MapCommand(const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err) {
    TMapArguments arguments;
    const std::vector<TToolOption> options = Options(arguments);
    std::vector<std::string> files;
    std::string error = ParseOptions(args, options, files);
    // Help needs no file, but a bad option is still reported before help is considered.
    if (error.empty() && !arguments.Help && files.size() != 1)
        error = files.empty() ? "no node file given"
                              : UnexpectedArgumentText(files[1]) + ": one node file at most";
    if (!error.empty()) {
        err << CommandLineErrorText("zarnet map", error);
        return 2;
    }
    if (arguments.Help) {
        PrintUsage(out, options);
        return 0;
    }
    TLoadedNetwork network;
    network.Core.AddDefaultNodes();
    if (error = TNodeFile(network.Core).LoadNodes(files[0]); !error.empty()) {
        err << "zarnet map: cannot read " << error << '\n';
        return 2;
    }
    const TTopology topology = TTopology::Of(network.Core.Nodes);
    // Unset, when neither option was given, falls through to DOT.
    if (arguments.Format == TFormat::Json)
        PrintJson(out, network.Core, topology);
    else
        PrintDot(out, network.Core, topology);
    return 0;
}
