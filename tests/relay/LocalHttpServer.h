#pragma once

#include <asio/ip/tcp.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A minimal HTTP/1.1 server on 127.0.0.1 for tests, on the current event loop's io_context:
// it records every request and answers each with a fixed status, or not at all. Whatever
// does not start like an HTTP request is hung up on.
class LocalHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    unsigned short port() const;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    void answerWith(int status) { status_ = status; }
    // Reads requests but never answers them.
    void stayMute() { mute_ = true; }

    const std::vector<Request>& requests() const { return requests_; }
    int connections() const { return connections_; }
    // Every byte received, requests or not.
    const std::string& received() const { return received_; }

private:
    class Session;
    void accept();

    asio::ip::tcp::acceptor acceptor_;
    std::vector<Request> requests_;
    std::string received_;
    int connections_ = 0;
    int status_ = 200;
    bool mute_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
