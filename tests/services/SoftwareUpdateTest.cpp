#include "HttpResponder.h"
#include "services/uSoftwareUpdate.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int Timeout = 5000;

class SoftwareUpdateTest : public ::testing::Test {
protected:
    // Runs one check to its end; returns its result.
    bool Check(const QString& path) {
        bool finished = false;
        bool result = false;
        Update.CheckForUpdate(Http.Url(path) + TSoftwareUpdate::Query(2, 3, 4, 567), [&](bool ok) {
            finished = true;
            result = ok;
        });
        // An ASSERT cannot stand in a function that returns a value. After a timeout the failure
        // is noted and the result is still false.
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, Timeout));
        return result;
    }

    THttpResponder Http;
    TSoftwareUpdate Update;
};

TEST_F(SoftwareUpdateTest, ReadsTheReplyAndSendsTheCurrentVersion) {
    Http.Answer("/update.php", 200, "Content-Type: text/plain\r\n",
                "[general]\r\nmajor=2\r\nminor=3\r\nrelease=4\r\nbuild=568\r\ncomment=Faster grids\r\n"
                "url=https://downloads.example.net/zar.zip\r\n");
    ASSERT_TRUE(Check("/update.php"));
    EXPECT_EQ(Http.Requests, QStringList{"/update.php?current=2.3.4.567"});
    EXPECT_EQ(Update.RemoteMajor, 2);
    EXPECT_EQ(Update.RemoteMinor, 3);
    EXPECT_EQ(Update.RemoteRelease, 4);
    EXPECT_EQ(Update.RemoteBuild, 568);
    EXPECT_EQ(Update.RemoteVersion, TSoftwareUpdate::ComparisonNumber(2, 3, 4, 568));
    // Only the build differs, 568 against 567, so a step of one in the lowest part must be enough
    // to count as newer.
    EXPECT_GT(Update.RemoteVersion, TSoftwareUpdate::ComparisonNumber(2, 3, 4, 567));
    EXPECT_EQ(Update.Comment, "Faster grids");
    EXPECT_EQ(Update.DownloadURL, "https://downloads.example.net/zar.zip");
}

TEST_F(SoftwareUpdateTest, MissingKeysFallBackAndHighPartsKeepTheirLow16Bits) {
    Update.FallbackDownloadURL = "https://fallback.example.net/";
    // The section name is in capitals and the lines end in bare line feeds; both must be read like
    // the reply in the test above.
    Http.Answer("/update.php", 200, {}, "[GENERAL]\nmajor=1\nrelease=70000\n");
    ASSERT_TRUE(Check("/update.php"));
    // 70000 is 65536 + 4464, so 4464 is left.
    EXPECT_EQ(Update.RemoteRelease, 70000 & 0xFFFF);
    EXPECT_EQ(Update.RemoteMinor, 0);
    EXPECT_EQ(Update.Comment, "");
    EXPECT_EQ(Update.DownloadURL, "https://fallback.example.net/");
}

TEST_F(SoftwareUpdateTest, ReplyStartingWithAByteOrderMarkIsRead) {
    // Taken as part of the first line, the mark would hide the [general] header, and both version
    // parts would be lost.
    Http.Answer("/update.php", 200, {}, "\xEF\xBB\xBF[general]\r\nmajor=2\r\nbuild=9\r\n");
    ASSERT_TRUE(Check("/update.php"));
    EXPECT_EQ(Update.RemoteVersion, TSoftwareUpdate::ComparisonNumber(2, 0, 0, 9));
    // The stored document keeps the mark; only the parsing passes over it.
    EXPECT_EQ(Update.Document.left(3), "\xEF\xBB\xBF");
}

TEST_F(SoftwareUpdateTest, ReplyWithoutVersionCountsAsNoAnswer) {
    Http.Answer("/update.php", 200, {}, "<html>not an update reply</html>");
    // A document did arrive, so the check succeeds; the version 0 is what tells a caller that it
    // held none.
    EXPECT_TRUE(Check("/update.php"));
    EXPECT_EQ(Update.RemoteVersion, 0);
}

TEST_F(SoftwareUpdateTest, FollowsRedirectsWhateverTheHeaderCase) {
    // The first target is a full address and the second only a path, which has to be resolved
    // against the server that sent it.
    Http.Answer("/update.php", 302, "location: " + Http.Url("/moved/update.php").toLatin1() + "\r\n");
    Http.Answer("/moved/update.php", 301, "LOCATION: /final/update.php\r\n");
    Http.Answer("/final/update.php", 200, {}, "[general]\nmajor=3\n");
    ASSERT_TRUE(Check("/update.php"));
    EXPECT_EQ(Http.Requests.size(), 3);
    EXPECT_EQ(Update.RemoteMajor, 3);
}

// The first check leaves version 1.9 behind. Each failure after it must set RemoteVersion to 0 but
// leave RemoteMinor at 9 and the old document in place, so a caller has to go by RemoteVersion and
// not by the parts.
TEST_F(SoftwareUpdateTest, FailuresEndTheCheckAndKeepTheVersionParts) {
    Http.Answer("/old.php", 200, {}, "[general]\nmajor=1\nminor=9\n");
    ASSERT_TRUE(Check("/old.php"));

    Http.Answer("/missing.php", 404, {}, "gone");
    Http.Answer("/loop.php", 302, "Location: /loop.php\r\n");
    // A redirect that names no target.
    Http.Answer("/nowhere.php", 307, {});
    // A redirect must not lead from the web to a local file.
    Http.Answer("/local.php", 302, "Location: file:///etc/passwd\r\n");
    // One byte over the bound is enough to fail.
    Http.Answer("/huge.php", 200, {}, QByteArray(TSoftwareUpdate::MaxDocumentBytes + 1, 'x'));
    for (const char* path : {"/missing.php", "/loop.php", "/nowhere.php", "/local.php", "/huge.php"}) {
        EXPECT_FALSE(Check(path)) << path;
        EXPECT_EQ(Update.RemoteVersion, 0) << path;
        EXPECT_EQ(Update.RemoteMinor, 9) << path;
        EXPECT_EQ(Update.Document, "[general]\nmajor=1\nminor=9\n") << path;
    }
    EXPECT_EQ(Http.Requests.filter("/loop.php").size(), 1 + TSoftwareUpdate::MaxRedirects);
}

// No answer is registered for this path, so only the limit of 300 ms can end the check, well
// within the fixture's wait of five seconds. The single request shows that it is not tried again.
TEST_F(SoftwareUpdateTest, SilentServerEndsTheCheckAtTheTimeLimit) {
    Update.TimeLimit = std::chrono::milliseconds(300);
    EXPECT_FALSE(Check("/silent.php"));
    EXPECT_EQ(Http.Requests.size(), 1);
}

TEST(SoftwareUpdateVersion, ComparesAsSignedSixtyFourBitNumbers) {
    // Each part takes 16 bits with the build lowest: 1 * 0x10000 + 2 = 0x10002.
    EXPECT_EQ(TSoftwareUpdate::ComparisonNumber(0, 0, 1, 2), 0x10002);
    EXPECT_LT(TSoftwareUpdate::ComparisonNumber(1, 9, 0, 0), TSoftwareUpdate::ComparisonNumber(2, 3, 4, 567));
    // A major part of 0x8000 sets the sign bit of the 64, so such a version compares below 0.
    EXPECT_LT(TSoftwareUpdate::ComparisonNumber(0x8000, 0, 0, 0), 0);
    EXPECT_EQ(TSoftwareUpdate::Query(2, 3, 4, 567), "?current=2.3.4.567");
}

TEST(SoftwareUpdateAddress, OnlyWebAddressesCount) {
    EXPECT_TRUE(IsWebAddress(QUrl("http://a.example/x")));
    EXPECT_TRUE(IsWebAddress(QUrl("https://a.example/x")));
    for (const char* other :
         {"file:///etc/passwd", "ftp://a.example/", "javascript:alert(1)", "", "smb://host/s"})
        EXPECT_FALSE(IsWebAddress(QUrl(other))) << other;
}

} // namespace

#include "services/uAppSettings.h"
#include "services/uIniFile.h"

namespace {

TEST(UpdateSettings, AreReadWithDefaultsAndNeverWritten) {
    // An empty file leaves the built-in defaults. Only their form is checked here, so the
    // addresses themselves may change.
    const TAppSettings defaults = ReadSettings(TIniFile::FromBytes({}));
    EXPECT_TRUE(IsWebAddress(QUrl(QString::fromStdString(defaults.UpdateEndpoint))));
    EXPECT_TRUE(QString::fromStdString(defaults.UpdateEndpoint).endsWith("update.php"));
    EXPECT_TRUE(IsWebAddress(QUrl(QString::fromStdString(defaults.UpdateDownloadURL))));

    const QByteArray file =
        "[UPDATE]\nENDPOINT = http://intranet/zar/update.php\nDOWNLOADURL=http://intranet/zar/\n";
    TIniFile ini = TIniFile::FromBytes(file);
    TAppSettings settings = ReadSettings(ini);
    EXPECT_EQ(settings.UpdateEndpoint, "http://intranet/zar/update.php");
    EXPECT_EQ(settings.UpdateDownloadURL, "http://intranet/zar/");

    settings.UpdateEndpoint = "http://changed/update.php";
    WriteSettings(settings, "build", ini);
    // The line in the file survives a save with the blanks around its equals sign, although the
    // settings now hold another endpoint.
    EXPECT_TRUE(ini.ToBytes().contains("ENDPOINT = http://intranet/zar/update.php\n"));
    // A new file gets no UPDATE section either; otherwise the first save would fix the present
    // defaults in the file, and later ones would never take effect.
    TIniFile fresh;
    WriteSettings(settings, "build", fresh);
    EXPECT_FALSE(fresh.ToBytes().contains("UPDATE"));
}

} // namespace
