// The tests' main(): the test thread is the main thread, as in the application.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ns::RunLoop::setMainThread();
    return RUN_ALL_TESTS();
}
