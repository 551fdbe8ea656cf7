#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/PathUtilities.h"

namespace {

using Components = std::vector<std::string>;

TEST(Paths, Components) {
    struct Case {
        std::string path;
        Components components;
        std::string rejoined;
    } cases[] = {
        {"", {}, ""},
        {"/", {"/"}, "/"},
        {"/a/b", {"/", "a", "b"}, "/a/b"},
        {"/a/b/", {"/", "a", "b", "/"}, "/a/b"},
        {"a//b", {"a", "b"}, "a/b"},
        {"//a///b//", {"/", "a", "b", "/"}, "/a/b"},
        {"a", {"a"}, "a"},
        {"/FOLDER/マイ", {"/", "FOLDER", "マイ"}, "/FOLDER/マイ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::pathComponents(c.path), c.components) << c.path;
        EXPECT_EQ(ns::pathWithComponents(c.components), c.rejoined) << c.path;
    }
    EXPECT_EQ(ns::pathWithComponents({"/", "a/", "/b", ""}), "/a/b");
}

TEST(Paths, LastComponentAndExtension) {
    struct Case {
        std::string path, last, deletingLast, extension, deletingExtension;
    } cases[] = {
        {"", "", "", "", ""},
        {"/", "/", "/", "", "/"},
        {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
        {"/tmp/scratch", "scratch", "/tmp", "", "/tmp/scratch"},
        {"/tmp/", "tmp", "/", "", "/tmp"},
        {"/tmp", "tmp", "/", "", "/tmp"},
        {"scratch///", "scratch", "", "", "scratch"},
        {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch"},
        {"/a/b.tar.gz", "b.tar.gz", "/a", "gz", "/a/b.tar"},
        {"/a/.hidden", ".hidden", "/a", "", "/a/.hidden"},
        {"/a/scratch..tiff", "scratch..tiff", "/a", "tiff", "/a/scratch."},
        {"/a.dir/file", "file", "/a.dir", "", "/a.dir/file"},
        {"/a/file.", "file.", "/a", "", "/a/file"},
        {"/a/..", "..", "/a", "", "/a/.."},
        {"a//b/c.txt/", "c.txt", "a/b", "txt", "a/b/c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(ns::deletingLastPathComponent(c.path), c.deletingLast) << c.path;
        EXPECT_EQ(ns::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(ns::deletingPathExtension(c.path), c.deletingExtension) << c.path;
    }
}

TEST(Paths, Appending) {
    struct Case {
        std::string path, component, joined;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "/x/", "/tmp/x"},
        {"/tmp//", "//x", "/tmp/x"},
        {"/tmp/", "", "/tmp"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns::appendingPathComponent(c.path, c.component), c.joined) << c.path;

    EXPECT_EQ(ns::appendingPathExtension("/tmp/a", "txt"), "/tmp/a.txt");
    EXPECT_EQ(ns::appendingPathExtension("/tmp/a/", "txt"), "/tmp/a.txt");
    EXPECT_EQ(ns::appendingPathExtension("a.tar", "gz"), "a.tar.gz");
    EXPECT_EQ(ns::appendingPathExtension("", "txt"), std::nullopt);
    EXPECT_EQ(ns::appendingPathExtension("/", "txt"), std::nullopt);
    EXPECT_EQ(ns::appendingPathExtension("a", "/txt"), std::nullopt);
}

TEST(Paths, Standardizing) {
    struct Case {
        std::string path, standardized;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/../../..", "/"},
        {"/..", "/"},
        {"a/./b/../c", "a/b/../c"},  // ".." only resolves in absolute paths
        {"./a", "./a"},
        {".", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::standardizingPath(c.path), c.standardized) << c.path;
}

TEST(Paths, TildeUsesHome) {
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    setenv("HOME", "/home/tester/", 1);
    EXPECT_EQ(ns::expandingTildeInPath("~"), "/home/tester");
    EXPECT_EQ(ns::expandingTildeInPath("~/docs//a/"), "/home/tester/docs/a");
    EXPECT_EQ(ns::standardizingPath("~/docs/../x"), "/home/tester/x");
    EXPECT_EQ(ns::expandingTildeInPath("/a/~/b/"), "/a/~/b/");  // only a leading tilde, else unchanged
    EXPECT_EQ(ns::expandingTildeInPath("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_EQ(ns::expandingTildeInPath("~root/x"), "/root/x");
    if (saved) {
        setenv("HOME", previous.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
