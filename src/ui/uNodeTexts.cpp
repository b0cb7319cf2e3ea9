/*
 * Composes captions from an ID and, where there is one, a sketch, a description or a type name.
 * The object overloads only pass their fields on, so a row holding copies of the fields reads the
 * same as the object itself.
 */
#include "ui/uNodeTexts.h"

#include "core/uTypeTables.h"
#include "model/uZarnetComponents.h"
#include "services/uQtText.h"

namespace {

// Both sensor captions take their second half from here; an empty description falls back to the
// type's name.
QString DescriptionOrType(uint8_t type, const std::string& description) {
    return description.empty() ? SensorTypeName(type) : VisibleText(description);
}

} // namespace

QString SensorTypeName(uint8_t type) {
    return ToQString(PresentationName(type));
}

QString NodeText(uint8_t id, const std::string& sketch) {
    QString text = QString::number(id);
    if (!sketch.empty())
        text += QStringLiteral(" - ") + VisibleText(sketch);
    return text;
}

QString NodeText(const TNode& node) {
    return NodeText(node.ID, node.Sketch);
}

// Type 0xFF stands for not known: sensor 3 then reads "3", even with a description set.
QString SensorText(uint8_t id, uint8_t type, const std::string& description) {
    QString text = QString::number(id);
    if (type != 0xFF)
        text += QStringLiteral(" - ") + DescriptionOrType(type, description);
    return text;
}

QString SensorText(const TSensor& sensor) {
    return SensorText(sensor.ID, sensor.Type, sensor.Description);
}

QString ChildCaption(const TSensor& sensor) {
    return sensor.ID == 255 ? QStringLiteral("internal") : SensorText(sensor);
}

QString ChartCaption(const TNode& node, const TSensor& sensor) {
    return NodeText(node) + QStringLiteral(": ") + ChildCaption(sensor);
}

// ID 255 shows neither number nor description, and 0xFF gets no special treatment here, unlike in
// SensorText.
QString PresentedSensorText(uint8_t id, uint8_t type, const std::string& description) {
    if (id == 255)
        return SensorTypeName(type);
    return QString::number(id) + QStringLiteral(" - ") + DescriptionOrType(type, description);
}

QString PresentedSensorText(const TSensor& sensor) {
    return PresentedSensorText(sensor.ID, sensor.Type, sensor.Description);
}
