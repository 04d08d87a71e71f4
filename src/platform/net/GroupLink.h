#pragma once

#include "platform/core/EventLoop.h"
#include "platform/net/GroupBody.h"
#include "platform/net/GroupWire.h"

#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// One TCP link between two members of a group. Both ends open with a hello naming their
// group and member; records follow as frames. Outgoing frames queue and whatever has
// queued goes out in one gathered write, so a slow peer holds up only its own link. Small
// frames are read many at a time into one buffer and decoded in place; large bodies arrive
// through a GroupBody. Memory follows what has arrived: all links of the process together
// hold at most kBodyBudget of unfinished large bodies (beyond it the link with the largest
// one is closed), and a peer that does not read is cut off. Any fault closes the link and
// tells the owner once.
class GroupLink : public std::enable_shared_from_this<GroupLink> {
public:
    class Owner {
    public:
        // The peer's hello arrived and names the group; peer() is valid from now on.
        virtual void linkIdentified(GroupLink& link) = 0;
        // `relay` is the header that came in front of the record, if one did.
        virtual void linkRecord(GroupLink& link, PropertyBag record, std::optional<GroupWire::Relay> relay) = 0;
        // The link broke or the peer misbehaved; the link is closed already.
        virtual void linkClosed(GroupLink& link) = 0;

    protected:
        ~Owner() = default;
    };

    static constexpr double kHelloTimeoutMs = 5000;
    // A link that has sent nothing for kKeepAliveMs sends a keep-alive; one that has heard
    // nothing for kIdleTimeoutMs is taken for dead, as a peer that vanished without closing
    // would otherwise hold it open for ever.
    static constexpr double kKeepAliveMs = 5000;
    static constexpr double kIdleTimeoutMs = 15000;
    // A peer that falls further behind than this is cut off rather than buffered for: room
    // for the largest record and some more.
    static constexpr std::size_t kMaxQueuedBytes = GroupWire::kMaxRecordBytes + (std::size_t(8) << 20);
    // Bodies up to this size are read whole into the link's buffer.
    static constexpr std::size_t kInlineBytes = std::size_t(256) << 10;
    // Unfinished large bodies of all links together.
    static constexpr std::size_t kBodyBudget = std::size_t(256) << 20;

    // A link the peer opened; its hello says who it is.
    static std::shared_ptr<GroupLink> accepted(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self);
    // A link to the member `expected`, whose hello must name it; `local` pins the interface.
    static std::shared_ptr<GroupLink> connect(asio::io_context& io, const asio::ip::tcp::endpoint& remote,
                                              std::optional<asio::ip::address_v4> local, Owner& owner,
                                              GroupWire::Hello self, std::uint64_t expected);

    GroupLink(const GroupLink&) = delete;
    GroupLink& operator=(const GroupLink&) = delete;
    ~GroupLink();

    // Valid once the owner heard linkIdentified.
    std::uint64_t peer() const { return peer_; }

    void send(GroupWire::Frame frame);
    // Called by the owner every few hundred milliseconds once the link is identified: sends
    // a keep-alive when due, and fails the link (the owner hears linkClosed) when it has been
    // silent too long.
    void tend();

    // Bytes queued and not yet written; beyond kMaxQueuedBytes send() cuts the peer off.
    std::size_t queuedBytes() const { return queuedBytes_; }
    // Closes without telling the owner.
    void close();

private:
    GroupLink(asio::ip::tcp::socket socket, Owner& owner, GroupWire::Hello self, std::optional<std::uint64_t> expected);

    void armTimeout();
    void start();
    void read();
    void received(std::size_t n);
    // Each of these returns false once the link is closed; parse() also when it goes on
    // on a later turn.
    bool parse();
    bool hello(const std::uint8_t* data);
    bool largeArrived(const std::uint8_t* copyFrom, std::size_t n);
    bool deliver(std::optional<PropertyBag> record);
    void makeRoom();
    void write();
    void fail();
    void shutdown();
    // Counts bytes of an unfinished large body against the budget; false when this link
    // was the one to go.
    bool charge(std::size_t n);
    void release();

    asio::ip::tcp::socket socket_;
    Owner* owner_;
    GroupWire::Hello self_;
    std::optional<std::uint64_t> expected_;
    bool identified_ = false;
    std::uint64_t peer_ = 0;
    EventLoop::TaskId timeout_ = 0;
    // Loop times of the last bytes that arrived and of the last frame queued.
    double heardAt_ = 0;
    double sentAt_ = 0;

    // Received bytes not handled yet lie in in_[inBegin_, inEnd_); never zero-filled.
    std::unique_ptr<std::uint8_t[]> in_;
    std::size_t inCapacity_ = 0;
    std::size_t inBegin_ = 0;
    std::size_t inEnd_ = 0;
    // The buffer's size to be: small to begin with, larger while records stream in.
    std::size_t wanted_ = std::size_t(64) << 10;
    // The body the last length prefix announced, while it has not all arrived.
    std::optional<std::size_t> bodySize_;
    // The relay header read for the record that follows it.
    std::optional<GroupWire::Relay> relay_;
    std::unique_ptr<GroupBody> large_;
    std::size_t charged_ = 0;

    // What waits to be written: a large frame as it is (its byte values are not copied), or
    // small frames copied one after the other into a batch of the link's own, so a burst of
    // records goes out in few long pieces and each frame is freed as soon as it is queued.
    struct Out {
        GroupWire::Frame frame;  // null for a batch
        std::vector<std::uint8_t> batch;
    };
    std::deque<Out> queue_;
    std::size_t queuedBytes_ = 0;
    // Entries of queue_'s front in the write under way, and that write's pieces.
    std::size_t writing_ = 0;
    std::vector<asio::const_buffer> gather_;
};

}  // namespace platform
