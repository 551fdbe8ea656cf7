#pragma once
// The brand settings the emulator shares with the client: the client token that sign-in and the
// older password change carry, the IV of the encrypted password change, and the XML namespace of
// the protocol. Read from the same JSON file as the client's (a sample ships in Resources/).
// None of these values is ever written to a log.

#include <string>

namespace emu {

struct Brand {
    std::string protocolNamespace;
    std::string clientToken;       // the word after "QVR " in Authorization
    std::string passwordChangeIV;  // 16 ASCII characters

    // Reads the file. Throws std::runtime_error when it cannot be read, is not a JSON object, or
    // lacks one of the three values (or the IV is not 16 bytes long).
    static Brand load(const std::string& file);
    // The file named by the environment variable CC_BRAND_SETTINGS when set and non-empty, else
    // the sample of the source tree.
    static std::string defaultFile();
    static Brand loadDefault();
};

}  // namespace emu
