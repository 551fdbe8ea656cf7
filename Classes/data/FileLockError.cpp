/*
 * Builds the diagnostic text of a lock refusal and defines the accessors of its two user texts.
 */
#include "Classes/data/FileLockError.h"

#include <utility>

#include "Classes/data/DescriptionBuilder.h"
#include "CloudServiceSDK/CloudService/LockedField.h"

CC_LOCKED_FIELD(FileLockError, std::optional<std::string>, lockingUserName, setLockingUserName, lockingUserName_)
CC_LOCKED_FIELD(FileLockError, std::optional<std::string>, lockingUserID, setLockingUserID, lockingUserID_)

std::string FileLockError::description() const {
    // Each value is fetched by its own getter call, not under one lock for all three, so a setter
    // running meanwhile can leave the text with a new type beside an old user.
    return DescriptionBuilder::reflectDescription("FileLockError", this,
                                                  {
                                                      DescriptionBuilder::integer("type", type()),
                                                      DescriptionBuilder::string("lockingUserName", lockingUserName()),
                                                      DescriptionBuilder::string("lockingUserID", lockingUserID()),
                                                  },
                                                  1);
}
