// The class-keyed registry: one instance per class, a new one after it is dropped.
#include <gtest/gtest.h>

#include "Classes/frame/Singleton.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "Classes/frame/UploadCategorySelectionDialogRenewClear.h"

namespace {

// Deriving from Singleton is all the registry needs here. A rebuilt Counter shows itself by value
// being back at 0.
class Counter : public Singleton {
public:
    int value = 0;
};

TEST(SingletonTest, EachClassHasItsOwnInstanceUntilItIsDestroyed) {
    // The registry is reached through static calls and outlives a test, so instances left by
    // earlier tests are dropped first.
    Singleton::destroyAllSingletons();
    auto first = Singleton::instance<Counter>();
    first->value = 7;
    EXPECT_EQ(Singleton::instance<Counter>(), first);
    EXPECT_EQ(Singleton::instance<Counter>()->value, 7);

    auto set = Singleton::instance<UploadCategorySelectionDialogRenew>();
    auto clear = Singleton::instance<UploadCategorySelectionDialogRenewClear>();
    // The two pointers have different types, so their addresses are compared as void*.
    EXPECT_NE(static_cast<void*>(set.get()), static_cast<void*>(clear.get()));
    EXPECT_EQ(Singleton::instance<UploadCategorySelectionDialogRenew>(), set);

    Singleton::destroyInstance<Counter>();
    auto second = Singleton::instance<Counter>();
    // first still holds the old object, so its address cannot be reused and the comparison is
    // reliable.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(Singleton::instance<UploadCategorySelectionDialogRenew>(), set) << "other classes keep theirs";

    Singleton::destroyAllSingletons();
    EXPECT_NE(Singleton::instance<UploadCategorySelectionDialogRenew>(), set);
    EXPECT_NE(Singleton::instance<Counter>(), second);
    Singleton::destroyAllSingletons();
}

}  // namespace
