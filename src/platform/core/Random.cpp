#include "platform/core/Random.h"

#include <random>

namespace platform {

double random() {
    static std::mt19937_64 engine{std::random_device{}()};
    static std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(engine);
}

}  // namespace platform
