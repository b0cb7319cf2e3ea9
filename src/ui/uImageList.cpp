#include "ui/uImageList.h"

#include <QString>

// The pictures live in this static library; the resource must be registered by hand.
static void RegisterPictures() {
    Q_INIT_RESOURCE(icons);
}

TImageList::TImageList() {
    RegisterPictures();
    for (int index = 0; index < Count; ++index)
        Icons[static_cast<size_t>(index)] = QIcon(QStringLiteral(":/imlMain/%1.svg").arg(index));
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count)
        return {};
    return Icons[static_cast<size_t>(index)];
}
