#pragma once

#include <exception>
#include <string>

// The one message-carrying exception root of the program. Every failure that
// reaches the user is an Exception (or derived from it) whose message is shown
// as it stands.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;

    const char* what() const noexcept override;
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};
