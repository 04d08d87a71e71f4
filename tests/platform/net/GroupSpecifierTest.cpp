/*
 * Checks GroupSpecifier's text form, its option and multicast-address validation, and its digest.
 * It also checks NetworkSettings' choice of interface address. A specifier is built with options
 * and addresses, written out with groupspecWithoutAuthorizations(), and read back with
 * fromGroupspec(). Invalid input throws invalid_argument.
 */
#include "platform/net/GroupSpecifier.h"
#include "platform/net/NetworkSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::GroupSpecifier;
using platform::NetworkSettings;

namespace {

// Enables all four options and adds one multicast address, as a fully featured group.
GroupSpecifier partyGroup(const std::string& name) {
    GroupSpecifier specifier(name);
    specifier.setPostingEnabled(true);
    specifier.setRoutingEnabled(true);
    specifier.setObjectReplicationEnabled(true);
    specifier.setIpMulticastMemberUpdatesEnabled(true);
    specifier.addIPMulticastAddress("225.225.0.1:30303");
    return specifier;
}

TEST(GroupSpecifierTest, TextNamesGroupOptionsAndAddressAndReadsBack) {
    auto specifier = partyGroup("tavolex");
    std::string text = specifier.groupspecWithoutAuthorizations();
    EXPECT_NE(text.find("tavolex"), std::string::npos);
    EXPECT_NE(text.find("routing=1"), std::string::npos);
    EXPECT_NE(text.find("225.225.0.1:30303"), std::string::npos);

    // Names may hold the separators of the text form.
    GroupSpecifier odd("a;b=c%d ü");
    odd.setRoutingEnabled(true);
    odd.addIPMulticastAddress("239.1.2.3:4000");
    odd.addIPMulticastAddress("225.225.0.1:30303");
    auto back = GroupSpecifier::fromGroupspec(odd.groupspecWithoutAuthorizations());
    EXPECT_EQ(back.name(), "a;b=c%d ü");
    EXPECT_TRUE(back.routingEnabled());
    // Posting was never enabled on this specifier, so it must read back as off.
    EXPECT_FALSE(back.postingEnabled());
    ASSERT_EQ(back.ipMulticastAddresses().size(), 2u);
    // Addresses read back in the order they were added.
    EXPECT_EQ(back.ipMulticastAddresses()[0].port(), 4000);
    EXPECT_EQ(back.digest(), odd.digest());
    EXPECT_EQ(back.groupspecWithoutAuthorizations(), odd.groupspecWithoutAuthorizations());
}

TEST(GroupSpecifierTest, DigestFollowsNameAndOptionsNotAddresses) {
    auto base = partyGroup("tavolex");
    EXPECT_NE(partyGroup("tavolex2").digest(), base.digest());
    auto noRouting = partyGroup("tavolex");
    noRouting.setRoutingEnabled(false);
    EXPECT_NE(noRouting.digest(), base.digest());
    auto elsewhere = partyGroup("tavolex");
    elsewhere.addIPMulticastAddress("239.9.9.9:5000");
    // An extra multicast address leaves the digest unchanged, while name and routing both change
    // it.
    EXPECT_EQ(elsewhere.digest(), base.digest());
}

TEST(GroupSpecifierTest, BadMulticastAddressesAndTextsAreRefused) {
    GroupSpecifier specifier("g");
    // Refused: a missing port, a non-multicast address, port 0, a port above 65535, a non-digit
    // port, an empty port, a host name and IPv6.
    for (const char* bad : {"225.225.0.1", "10.0.0.1:30303", "225.225.0.1:0", "225.225.0.1:70000",
                            "225.225.0.1:12a", "225.225.0.1:", "host:30303", "[ff02::1]:30303"})
        EXPECT_THROW(specifier.addIPMulticastAddress(bad), std::invalid_argument) << bad;
    // Refused addresses leave no partial entry behind.
    EXPECT_TRUE(specifier.ipMulticastAddresses().empty());

    // Refused texts include an empty text, a missing group, an option value other than 0 or 1, an
    // unknown option, an incomplete percent escape and an empty field.
    for (const char* bad : {"", "routing=1", "group=g;routing=2", "group=g;colour=1", "group=g%4", "group=g;;",
                            "group=g;multicast=1.2.3.4:5"})
        EXPECT_THROW(GroupSpecifier::fromGroupspec(bad), std::invalid_argument) << bad;
}

TEST(NetworkSettingsTest, ChosenAddressOrLanInterfaces) {
    // A chosen address narrows the interfaces to that one address.
    NetworkSettings::setInterfaceAddress("127.0.0.1");
    ASSERT_EQ(NetworkSettings::interfaces().size(), 1u);
    EXPECT_TRUE(NetworkSettings::interfaces()[0].is_loopback());

    for (const char* bad : {"localhost", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "127.0.0.1 "})
        EXPECT_THROW(NetworkSettings::setInterfaceAddress(bad), std::invalid_argument) << bad;
    // A refused address leaves the previous choice in place. The trailing space case shows that no
    // trimming is done.
    EXPECT_EQ(NetworkSettings::interfaceAddress(), "127.0.0.1");

    // Without a choice: LAN interfaces, or loopback alone when there is none.
    NetworkSettings::setInterfaceAddress("");
    auto found = NetworkSettings::interfaces();
    ASSERT_FALSE(found.empty());
    // Loopback may appear only when it is the sole interface found. Otherwise every interface must
    // be a non-loopback one.
    if (found.size() > 1 || !found[0].is_loopback()) {
        for (const auto& a : found) EXPECT_FALSE(a.is_loopback()) << a.to_string();
    }
}

}  // namespace
