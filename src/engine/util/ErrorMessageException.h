#pragma once
// Base of the embedding library's exceptions: an exception that carries a ready-made message.
#include <exception>
#include <string>
#include <utility>

class ErrorMessageException : public std::exception
{
public:
    explicit ErrorMessageException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
