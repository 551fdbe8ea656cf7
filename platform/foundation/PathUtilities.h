#pragma once
// File-path operations on texts, with the platform's rules. Paths are '/'-separated;
// "fixing slashes" below means: runs of '/' collapse to one and a trailing '/' is dropped
// (the root "/" stays "/").
//
//   pathComponents("/a/b")      -> {"/", "a", "b"}     (an absolute path starts with "/")
//   pathComponents("/a/b/")     -> {"/", "a", "b", "/"} (a trailing '/' is a last "/")
//   pathComponents("a//b")      -> {"a", "b"}           pathComponents("") -> {}
//   pathWithComponents({"/", "a", "b"}) -> "/a/b"       (joined, slashes fixed)
//   lastPathComponent("/a/b/")  -> "b"    ("/" -> "/", "" -> "")
//   deletingLastPathComponent("/a/b") -> "/a"   ("/a" -> "/", "a" -> "", "/" -> "/")
//   pathExtension("/a/b.tar.gz") -> "gz"   (".hidden" -> "", "a." -> "", "/" -> "")
//   deletingPathExtension("/a/b.tar.gz") -> "/a/b.tar"
//   appendingPathComponent("/tmp/", "x") -> "/tmp/x"  ("" + "x" -> "x", "/" + "x" -> "/x")
//   appendingPathExtension("a", "txt") -> "a.txt"; nullopt for "" or "/" or an extension
//                                          that starts with '/'
//   standardizingPath: expands a leading "~", fixes slashes, removes "." components (a leading
//     "." of a relative path stays) and, in absolute paths only, lets ".." take away the
//     component before it ("/.." is "/"). Lexical only: symbolic links are not looked at.
//   expandingTildeInPath: "~" and "~/..." use $HOME (else the user database); "~name/..." that
//     user's home; anything else, or an unknown user, is answered unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

std::vector<std::string> pathComponents(std::string_view path);
std::string pathWithComponents(const std::vector<std::string>& components);
// Starts with "/" or "~" (a tilde path is absolute once expanded).
bool isAbsolutePath(std::string_view path);
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);
std::optional<std::string> appendingPathExtension(std::string_view path, std::string_view extension);
std::string standardizingPath(std::string_view path);
std::string expandingTildeInPath(std::string_view path);

}  // namespace ns
