/*
 * Keeps its own copy of the message, so what() needs no allocation.
 */
#include "platform/Exception.h"

#include <utility>

Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }
