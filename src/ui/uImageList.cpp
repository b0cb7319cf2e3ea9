/*
 * Loads the numbered SVG pictures from the program's resources into an array once, in the
 * constructor, and hands out copies by index. A checkable item gets the same picture wrapped in an
 * icon engine that paints a badge over it while the item is on. The engine works with relative
 * sizes, so the badge scales with whatever size Qt asks for.
 */
#include "ui/uImageList.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QString>

// The pictures live in this static library; the resource must be registered by hand.
static void RegisterPictures() {
    // The macro declares a function at the scope it is used in, so this helper has to stay outside
    // any namespace; inside the anonymous one below it would not link.
    Q_INIT_RESOURCE(icons);
}

namespace {

// The picture as it is; in the On state with a white check on a blue disc over its lower right.
class TCheckIconEngine : public QIconEngine {
public:
    explicit TCheckIconEngine(QIcon picture) : Picture(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The picture is drawn in its Off form even when the item is on, so the badge alone shows
        // the state.
        Picture.paint(painter, rect, Qt::AlignCenter, mode, QIcon::Off);
        if (state == QIcon::On)
            PaintCheck(painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it must be cleared before the picture is painted
        // with its transparent parts.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }
    // Qt calls this when a shared icon has to be copied; the caller owns the new engine.
    QIconEngine* clone() const override { return new TCheckIconEngine(Picture); }

private:
    static void PaintCheck(QPainter* painter, const QRect& rect) {
        // For a 20 pixel wide square at 0,0 the badge is 14 wide and starts at 19 + 1 - 14 = 6.
        // The + 1 is needed because QRect::right() is the last pixel inside, not the edge.
        const qreal side = rect.width() * 0.7;
        const QRectF disc(rect.right() + 1 - side, rect.bottom() + 1 - side, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, side * 0.1));
        painter->setBrush(QColor(0x15, 0x65, 0xC0));
        // Half of the outline's width falls outside the ellipse, so the ellipse shrinks by that
        // half (0.05 of the side) to keep the outline within the badge's square.
        painter->drawEllipse(disc.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
        QPainterPath check;
        check.moveTo(disc.left() + side * 0.26, disc.top() + side * 0.52);
        check.lineTo(disc.left() + side * 0.44, disc.top() + side * 0.70);
        check.lineTo(disc.left() + side * 0.75, disc.top() + side * 0.32);
        painter->setPen(QPen(Qt::white, side * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
        painter->restore();
    }

    QIcon Picture;
};

} // namespace

TImageList::TImageList() {
    // Has to come before the loop, as the :/imlMain paths resolve only once the resource is
    // registered.
    RegisterPictures();
    for (int index = 0; index < Count; ++index)
        Icons[static_cast<size_t>(index)] = QIcon(QStringLiteral(":/imlMain/%1.svg").arg(index));
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count)
        return {};
    return Icons[static_cast<size_t>(index)];
}

QIcon TImageList::CheckIcon(int index) const {
    // The QIcon takes ownership of the engine. An index out of range gives an engine around an
    // empty icon, which paints just the badge when on.
    return QIcon(new TCheckIconEngine(Icon(index)));
}
