#pragma once

#include "platform/net/GroupFrame.h"
#include "platform/net/PropertyBag.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The byte forms of a peer group: the beacon a member multicasts, the hello that opens a
// link, and the record frames on a link (4-byte big-endian length, then a MessagePack map;
// a length of zero is a keep-alive on a link that has nothing else to say). A record for
// everybody has a relay header in front of its frame: a 4-byte prefix with the top bit set (a
// record's length never has it) giving the header's length, then the header.
// Every decoder takes untrusted bytes and answers nothing rather than throw.
class GroupWire {
public:
    // Largest record body a link sends or accepts.
    static constexpr std::size_t kMaxRecordBytes = std::size_t(64) << 20;
    static constexpr std::size_t kLengthBytes = 4;
    static constexpr std::size_t kBeaconBytes = 23;
    static constexpr std::size_t kHelloBytes = 21;
    static constexpr std::size_t kRefusalBytes = 29;

    struct Beacon {
        std::uint64_t digest = 0;
        std::uint64_t member = 0;
        std::uint16_t port = 0;  // where the member accepts links
    };
    struct Hello {
        std::uint64_t digest = 0;
        std::uint64_t member = 0;
    };
    // Multicast by a member whose table is full, so a newcomer learns why nobody links to it.
    struct Refusal {
        std::uint64_t digest = 0;
        std::uint64_t refuser = 0;
        std::uint64_t refused = 0;
    };
    // Who sent a record for everybody, its id among that member's records, and whom the
    // receiver passes it on to: the members listed, or with toAll (asked of the server
    // only) every neighbour.
    struct Relay {
        std::uint64_t origin = 0;
        std::uint64_t id = 0;
        bool toAll = false;
        std::vector<std::uint64_t> targets;
    };
    static constexpr std::size_t kMaxRelayTargets = 256;
    static constexpr std::size_t kMaxRelayBytes = 20 + 8 * kMaxRelayTargets;
    using Bytes = std::vector<std::uint8_t>;
    // Frames are shared by every link they are queued on, so a record is encoded once.
    using Frame = std::shared_ptr<const GroupFrame>;
    // Byte values from this size on are sent from the record's own buffer.
    static constexpr std::size_t kReferenceBytes = std::size_t(16) << 10;

    static Bytes encodeBeacon(const Beacon& beacon);
    static std::optional<Beacon> decodeBeacon(const std::uint8_t* data, std::size_t size);
    static Bytes encodeRefusal(const Refusal& refusal);
    static std::optional<Refusal> decodeRefusal(const std::uint8_t* data, std::size_t size);
    static Bytes encodeHello(const Hello& hello);
    static std::optional<Hello> decodeHello(const std::uint8_t* data, std::size_t size);

    // Length prefix and body; throws std::length_error when the body would exceed the cap.
    static Frame encodeRecord(const PropertyBag& record);
    // A hello as a frame of its own, the first thing each end writes on a link.
    static Frame helloFrame(const Hello& hello);
    // A frame with no body, sent on a quiet link so the other end knows it is alive.
    static Frame keepAliveFrame();
    // The body length a prefix announces (zero for a keep-alive); none when over the cap.
    static std::optional<std::size_t> decodeLength(const std::uint8_t* prefix);
    // A relay header as a frame of its own, sent just before its record's frame.
    static Frame relayFrame(const Relay& relay);
    // The header length a prefix announces when it starts a relay header; none otherwise.
    static std::optional<std::size_t> decodeRelayLength(const std::uint8_t* prefix);
    static std::optional<Relay> decodeRelay(const std::uint8_t* data, std::size_t size);
    // A body of exactly one map of text keys to supported values; anything else is none.
    static std::optional<PropertyBag> decodeRecord(const std::uint8_t* data, std::size_t size);
};

}  // namespace platform
