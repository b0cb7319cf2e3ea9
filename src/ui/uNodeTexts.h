#pragma once

#include <QString>
#include <cstdint>
#include <string>

class TNode;
class TSensor;

// How the window names nodes and sensors, in the trees and in the grids. Rows keep the fields a
// text is made of, so these take fields as well as objects.

// The ID, then " - " and the sketch when there is one.
QString NodeText(uint8_t id, const std::string& sketch);
QString NodeText(const TNode& node);

// The ID, then " - " and the description (or the type's S_ name) when the type is known.
QString SensorText(uint8_t id, uint8_t type, const std::string& description);
QString SensorText(const TSensor& sensor);

// A child as the node tree names it first: the node's own child 255 is "internal".
QString ChildCaption(const TSensor& sensor);

// What a chart calls a sensor: its node, then the child.
QString ChartCaption(const TNode& node, const TSensor& sensor);

// After a presentation: the node itself by its type's S_ name, others as "ID - description".
QString PresentedSensorText(uint8_t id, uint8_t type, const std::string& description);
QString PresentedSensorText(const TSensor& sensor);

// The S_ name of a type.
QString SensorTypeName(uint8_t type);
