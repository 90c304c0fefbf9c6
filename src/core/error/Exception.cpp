/*
 * Stores a message and reason; what() points into the exception's own string.
 */
#include "error/Exception.h"

#include <utility>

Exception::Exception(std::string message, Reason reason) : message_(std::move(message)), reason_(reason) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    return message_.c_str();
}
