/*
 * Implements Tweenable over a fixed map of six named numbers, so tween tests can read and set
 * values directly; an unknown name throws std::invalid_argument instead of adding a key.
 */
#pragma once

#include "platform/tween/Tweenable.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

// A tween target with a fixed set of properties, like a display object's.
class FakeTarget : public platform::Tweenable {
public:
    double tweenGet(const std::string& property) const override { return values_.at(check(property)); }
    void tweenSet(const std::string& property, double value) override { values_[check(property)] = value; }
    std::weak_ptr<void> tweenLife() const override { return life_; }

    double operator[](const std::string& property) const { return tweenGet(property); }
    void set(const std::string& property, double value) { tweenSet(property, value); }

private:
    // Throws for names outside the map, so tweenGet and tweenSet never grow it; it returns its
    // argument for use as the key.
    const std::string& check(const std::string& property) const {
        if (!values_.count(property)) throw std::invalid_argument("no property " + property);
        return property;
    }

    std::map<std::string, double> values_{{"x", 0},      {"y", 0},      {"alpha", 1},
                                          {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}};
    // Lives exactly as long as the target, so the weak_ptr handed out by tweenLife() expires when
    // the FakeTarget is destroyed.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
