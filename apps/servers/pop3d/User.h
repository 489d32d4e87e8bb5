// One mailbox user of pop3d: the name and password a client logs in with, and the target whose
// new messages make up the mailbox.
#pragma once

#include <optional>
#include <string>

class User {
public:
    User() = default;

    // NULL while not given.
    const char* getName() const { return name ? name->c_str() : nullptr; }
    const char* getPassword() const { return password ? password->c_str() : nullptr; }
    const char* getTarget() const { return target ? target->c_str() : nullptr; }

    void setName(const char* text) { name = text; }
    void setPassword(const char* text) { password = text; }
    void setTarget(const char* text) { target = text; }

    // Exact, case-sensitive comparison of both.
    bool matches(const std::string& givenName, const std::string& givenPassword) const {
        return name && password && *name == givenName && *password == givenPassword;
    }

private:
    std::optional<std::string> name;
    std::optional<std::string> password;
    std::optional<std::string> target;
};
