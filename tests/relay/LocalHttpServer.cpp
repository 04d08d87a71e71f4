/*
 * Runs a loopback HTTP server for tests on the current event loop. The acceptor takes connections
 * one after another and gives each a Session. The Session reads until a whole request has arrived,
 * records it in the server, and then answers with the server's status, or keeps reading without
 * answering when muted. Sessions stay alive only through the shared_from_this copies held by their
 * pending handlers. Each holds a weak_ptr to the server's alive flag, so once the destructor
 * resets that flag, handlers that still run return without touching the server.
 */
#include "LocalHttpServer.h"

#include "platform/core/EventLoop.h"

#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cctype>

// One connection; it is freed as soon as no read or write handler still holds a shared_ptr to it.
class LocalHttpServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(asio::ip::tcp::socket socket, LocalHttpServer& server, std::weak_ptr<bool> alive)
        : socket_(std::move(socket)), server_(server), alive_(std::move(alive)) {}

    // Reads one chunk at a time, appending it both to the server's raw record and to this
    // session's buffer, and keeps reading until complete() sees a whole request.
    void read() {
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(chunk_), [self](std::error_code ec, std::size_t n) {
            // An expired flag means the server is destroyed and server_ would dangle, so nothing
            // is touched.
            if (ec || self->alive_.expired()) return;
            self->server_.received_.append(self->chunk_.data(), n);
            self->buffer_.append(self->chunk_.data(), n);
            // Not HTTP (a TLS handshake, say): hang up, as a plain HTTP server does.
            if (!std::isupper(static_cast<unsigned char>(self->buffer_[0]))) {
                std::error_code ignored;
                self->socket_.close(ignored);
                return;
            }
            // Incomplete: the next chunk is added to the same buffer and complete() parses it all
            // again from the start.
            if (!self->complete()) return self->read();
            self->server_.requests_.push_back(self->request_);
            // Muted: the request stays recorded but is not answered, and the connection stays open
            // for the client.
            if (self->server_.mute_) return self->read();
            self->answer();
        });
    }

private:
    // Parses what has arrived; true once the head and the whole body are there.
    bool complete() {
        // Nothing is parsed until the blank line that ends the head has arrived.
        std::size_t headEnd = buffer_.find("\r\n\r\n");
        if (headEnd == std::string::npos) return false;
        std::string head = buffer_.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // The method runs up to the first space and the target lies between the first and the last
        // space, so "GET /page?x=1 HTTP/1.1" gives "GET" and "/page?x=1".
        std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        request_.method = first.substr(0, sp1);
        request_.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        request_.headers.clear();
        // pos points at the CRLF before each header line, and the line runs from pos+2 to the next
        // CRLF or to the end of the head.
        for (std::size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
            std::size_t next = head.find("\r\n", pos + 2);
            std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Names are lowered so that a lookup such as "content-length" matches however the
                // client capitalised the name.
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request_.headers[name] = value;
            }
            pos = next;
        }
        // Without a Content-Length header the body is empty.
        std::size_t length = 0;
        if (auto it = request_.headers.find("content-length"); it != request_.headers.end())
            length = std::stoul(it->second);
        // The 4 bytes of the blank line sit between head and body: a head ending at 100 with
        // length 20 needs 124 bytes.
        if (buffer_.size() < headEnd + 4 + length) return false;
        request_.body = buffer_.substr(headEnd + 4, length);
        return true;
    }

    void answer() {
        // Every reply carries the two-byte body "ok" under the configured status; it is kept in a
        // member because the buffer must outlive the asynchronous write.
        reply_ = "HTTP/1.1 " + std::to_string(server_.status_) + " Answer\r\nContent-Length: 2\r\n" +
                 "Connection: close\r\n\r\nok";
        auto self = shared_from_this();
        asio::async_write(socket_, asio::buffer(reply_), [self](std::error_code, std::size_t) {
            std::error_code ignored;
            // Shutting down after the write, whatever its outcome, ends the exchange, so the
            // client takes the response as complete.
            self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        });
    }

    asio::ip::tcp::socket socket_;
    LocalHttpServer& server_;
    std::weak_ptr<bool> alive_;
    std::array<char, 4096> chunk_{};
    // Everything received on this connection, kept whole because complete() reparses it from the
    // start.
    std::string buffer_;
    std::string reply_;
    Request request_;
};

// Port 0 lets the system pick a free loopback port, which port() reads back.
LocalHttpServer::LocalHttpServer()
    : acceptor_(platform::EventLoop::current().io(), {asio::ip::address_v4::loopback(), 0}) {
    accept();
}

LocalHttpServer::~LocalHttpServer() {
    // Resetting the flag first makes every pending accept and session handler stop at its
    // expired() check.
    alive_.reset();
    std::error_code ignored;
    acceptor_.close(ignored);
}

unsigned short LocalHttpServer::port() const { return acceptor_.local_endpoint().port(); }

void LocalHttpServer::accept() {
    std::weak_ptr<bool> alive = alive_;
    acceptor_.async_accept([this, alive](std::error_code ec, asio::ip::tcp::socket socket) {
        if (ec || alive.expired()) return;
        // Counts every accepted socket, including ones hung up on without a request.
        ++connections_;
        std::make_shared<Session>(std::move(socket), *this, alive)->read();
        // Re-arms, so one server takes any number of connections.
        accept();
    });
}
