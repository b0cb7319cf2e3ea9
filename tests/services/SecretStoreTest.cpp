/*
 * Checks that the secret store, when no keyring can be reached, reports this once and still hands
 * back what was written to it during the run. Reads answer through a callback, so the fixture
 * turns the event loop until the answer is there.
 */
#include "services/uSecretStore.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// No session bus, so no keyring can answer, here or on a developer's desktop.
class SecretStoreWithoutKeyring : public ::testing::Test {
protected:
    SecretStoreWithoutKeyring() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
    }

    std::optional<QString> ReadNow(const QString& key) {
        // Stays without a value if no answer comes, which differs from the empty string that an
        // unknown key gives.
        std::optional<QString> secret;
        Store.Read(key, [&](const QString& read) { secret = read; });
        static_cast<void>(QTest::qWaitFor([&] { return secret.has_value(); }, 30000));
        return secret;
    }

    TSecretStore Store{QStringLiteral("ZARController test")};
};

TEST_F(SecretStoreWithoutKeyring, SaysSoAndKeepsASecretForTheRun) {
    QSignalSpy noKeyring(&Store, &TSecretStore::NoKeyring);
    EXPECT_EQ(ReadNow("mqtt://zar@127.0.0.1:1883"), QString());
    ASSERT_EQ(noKeyring.count(), 1);
    EXPECT_FALSE(noKeyring.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(Store.HasKeyring());

    Store.Write("mqtt://zar@127.0.0.1:1883", "s3cret");
    EXPECT_EQ(ReadNow("mqtt://zar@127.0.0.1:1883"), "s3cret");
    EXPECT_EQ(ReadNow("mqtt://other@127.0.0.1:1883"), QString());
    // Writing an empty secret removes the earlier one.
    Store.Write("mqtt://zar@127.0.0.1:1883", "");
    EXPECT_EQ(ReadNow("mqtt://zar@127.0.0.1:1883"), QString());
    // Still one signal after four reads and two writes.
    EXPECT_EQ(noKeyring.count(), 1);
}

} // namespace
