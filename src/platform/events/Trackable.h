#pragma once

#include <memory>

namespace platform {

// Something whose lifetime listeners can observe: registrations made with an object as
// listener stop working the moment that object is destroyed.
class Trackable {
public:
    Trackable() : life_(std::make_shared<char>(0)) {}
    Trackable(const Trackable&) : life_(std::make_shared<char>(0)) {}
    Trackable& operator=(const Trackable&) { return *this; }
    virtual ~Trackable() = default;
    std::weak_ptr<void> lifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

}  // namespace platform
