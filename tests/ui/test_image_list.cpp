/*
 * Renders the pictures of the image list and checks that they are distinct and not nearly empty,
 * and that an index outside the list gives a null icon.
 */
#include "ui/uImageList.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

TEST(ImageList, FortyNineDistinctPicturesThatDrawAtSixteenPixels) {
    const TImageList images;
    QSet<QByteArray> seen;
    for (int index = 0; index < TImageList::Count; ++index) {
        // One fixed pixel format makes the raw bytes comparable; equal pictures collapse into one
        // set entry.
        const QImage picture =
            images.Icon(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(16, 16)) << index;
        int painted = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                painted += qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_GT(painted, 20) << "picture " << index << " is nearly empty";
        seen.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), TImageList::Count);
    EXPECT_TRUE(images.Icon(TImageList::Count).isNull());
    EXPECT_TRUE(images.Icon(-1).isNull());
}
