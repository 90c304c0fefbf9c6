/*
 * Builds the input exception, passing its message to the base under Reason::Input.
 */
#include "input/GameControllers.h"

#include <utility>

namespace vemo {

EInput::EInput(std::string message, int error, std::string node)
    : Exception(std::move(message), Reason::Input), Error(error), Node(std::move(node)) {}

} // namespace vemo
