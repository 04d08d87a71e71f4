#pragma once

#include <memory>
#include <string>

namespace platform {

// Something whose numeric properties tweens can drive, by name.
class Tweenable {
public:
    virtual ~Tweenable() = default;

    virtual double tweenGet(const std::string& property) const = 0;
    // Throws std::invalid_argument for a property the object does not have.
    virtual void tweenSet(const std::string& property, double value) = 0;
    // Expires when the object is destroyed; its tweens then end without a word.
    virtual std::weak_ptr<void> tweenLife() const = 0;
};

}  // namespace platform
