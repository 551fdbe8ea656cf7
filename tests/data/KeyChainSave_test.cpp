/*
 * Checks how the installation identifier and other keys are kept together as entries of one item
 * in a protected store. KeyChainSave derives the item's name and works on single entries, while
 * KeyChainDB loads and saves the item as a whole. The store and the database name are static
 * settings, so the fixture sets both before each test and puts them back after it.
 */
#include "Classes/data/KeyChainSave.h"

#include <gtest/gtest.h>

#include <memory>

#include "Classes/data/KeyChainDB.h"
#include "platform/security/ProtectedStore.h"
#include "platform/security/UUID.h"
#include "tests/support/TempDir.h"

namespace {

class KeyChainSaveTest : public ::testing::Test {
protected:
    // Each test gets a store on a fresh temporary folder, so no identifier exists at its start.
    void SetUp() override {
        store_ = std::make_shared<ns::ProtectedStore>(dir_.str());
        KeyChainDB::setStore(store_);
        KeyChainSave::setOemKeyChainDataBase("KeyChainDB.ZELT");
    }
    void TearDown() override {
        // Lets go of the test's store before the fixture's members, and with them the folder, are
        // destroyed.
        KeyChainDB::setStore(nullptr);
        KeyChainSave::setOemKeyChainDataBase(KeyChainSave::kDefaultKeyChainDataBase);
    }
    // Declared before the store so that it is destroyed after it: members go in reverse order.
    testsupport::TempDir dir_;
    std::shared_ptr<ns::ProtectedStore> store_;
};

TEST_F(KeyChainSaveTest, ItemNameAndQuery) {
    // "HD" is appended to the database name that was set: "KeyChainDB.ZELT" becomes
    // "KeyChainDB.ZELTHD".
    EXPECT_EQ(KeyChainSave::oemKeyChainDBName(), "KeyChainDB.ZELTHD");
    KeyChainSave::setOemKeyChainDataBase(KeyChainSave::kDefaultKeyChainDataBase);
    EXPECT_EQ(KeyChainSave::oemKeyChainDBName(), "KeyChainDB.VarnholtHD");

    // The item's name serves as both service and account.
    const auto query = KeyChainDB::getKeychainQuery("KeyChainDB.ZELTHD");
    EXPECT_EQ(query.at(KeyChainDB::kClassKey), ns::Value("genp"));
    EXPECT_EQ(query.at(KeyChainDB::kServiceKey), ns::Value("KeyChainDB.ZELTHD"));
    EXPECT_EQ(query.at(KeyChainDB::kAccountKey), ns::Value("KeyChainDB.ZELTHD"));
    EXPECT_EQ(query.at(KeyChainDB::kAccessibleKey), ns::Value("afterFirstUnlock"));
}

TEST_F(KeyChainSaveTest, InstallationIdentifierIsCreatedOnceAndKept) {
    EXPECT_FALSE(KeyChainSave::readUUID().has_value());
    const std::string first = KeyChainSave::readOrCreateUUID();
    // 32 hexadecimal digits and 4 hyphens.
    ASSERT_EQ(first.size(), 36u);
    ASSERT_TRUE(ns::UUID::fromString(first).has_value());
    EXPECT_EQ(ns::UUID::fromString(first)->uuidString(), first);  // canonical upper case
    EXPECT_EQ(KeyChainSave::readUUID(), first);
    // The next launch, even through another store object on the same folder, reads the same one.
    KeyChainDB::setStore(std::make_shared<ns::ProtectedStore>(dir_.str()));
    EXPECT_EQ(KeyChainSave::readOrCreateUUID(), first);
    // Read from the store directly, which pins the item name and the entry key that existing
    // installations depend on.
    auto stored = store_->load("KeyChainDB.ZELTHD");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["VarnholtUUID"], ns::Value(first));

    // An empty stored identifier counts as none.
    KeyChainDB::save(KeyChainSave::oemKeyChainDBName(), {{KeyChainSave::kUUIDKey, ns::Value("")}});
    const std::string second = KeyChainSave::readOrCreateUUID();
    EXPECT_NE(second, first);
    EXPECT_EQ(KeyChainSave::readUUID(), second);

    // Deleting the item makes the next launch create a new one.
    KeyChainSave::deleteUUIDAndDB();
    // Reading alone does not create an identifier; that is left to readOrCreateUUID.
    EXPECT_FALSE(KeyChainSave::readUUID().has_value());
    EXPECT_FALSE(KeyChainDB::load(KeyChainSave::oemKeyChainDBName()).has_value());
}

TEST_F(KeyChainSaveTest, KeysBesideTheIdentifier) {
    KeyChainSave::saveUUID(std::string("ID"));
    KeyChainSave::saveUUID(std::string());  // nothing
    KeyChainSave::saveUUID(std::nullopt);   // nothing
    // A nested dictionary, to show that structured values come back equal and not just plain
    // texts.
    const ns::Value request = ns::Value::dictionary(
        {{"url", ns::Value("https://h/p")}, {"headers", ns::Value::dictionary({{"a", ns::Value("b")}})}});
    KeyChainSave::saveKey(KeyChainSave::kPushUnregistInfoKey, request);
    KeyChainSave::saveKey("", ns::Value("ignored"));
    EXPECT_EQ(KeyChainSave::readUUID(), "ID");
    EXPECT_EQ(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey), request);
    EXPECT_TRUE(KeyChainSave::readKey("").isNull());
    EXPECT_TRUE(KeyChainSave::readKey("missing").isNull());
    const auto items = KeyChainDB::load(KeyChainSave::oemKeyChainDBName());
    ASSERT_TRUE(items.has_value());
    // The identifier and the request: the write under the empty key left no entry.
    EXPECT_EQ(items->size(), 2u);

    KeyChainSave::deleteKey(KeyChainSave::kPushUnregistInfoKey);
    // An empty key deletes nothing, and the identifier in the same item outlives both calls.
    KeyChainSave::deleteKey("");
    EXPECT_TRUE(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey).isNull());
    EXPECT_EQ(KeyChainSave::readUUID(), "ID");
}

}  // namespace
