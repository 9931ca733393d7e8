// SPDX-License-Identifier: GPL-3.0-or-later
// Typed access to a module's manifest: each reads one field or fails with a ModuleFault
// that names the place of the fault ("manifest.json.symbols.Ball.frames").
#pragma once

#include "platform/symbol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace koravi::manifest {

using Json = nlohmann::json;

/// The place of a member, or of an element of a list, within the place `where`.
std::string at(const std::string& where, const std::string& key);
std::string at(const std::string& where, size_t index);

/// Refuses anything but an object whose fields are all among `keys`.
void allowOnly(const Json& object, std::initializer_list<std::string_view> keys, const std::string& where);
/// The field `key`, or null.
const Json* member(const Json& object, const char* key);

double number(const Json& v, const std::string& where);
/// The number in `key`, or `fallback` when there is no such field.
double number(const Json& object, const char* key, double fallback, const std::string& where);
int64_t integer(const Json& v, const std::string& where);
std::string text(const Json& v, const std::string& where);
bool boolean(const Json& object, const char* key, bool fallback, const std::string& where);
/// A colour written #RRGGBB in `key`, or `fallback`.
uint32_t colour(const Json& object, const char* key, uint32_t fallback, const std::string& where);

/// A frame given as a number or as a label of the timeline ("sl2"); in range.
int frameRef(const Json& v, const Timeline& timeline, const std::string& where);
/// The name of an entry of the module: a plain relative path inside it.
std::string assetPath(const Json& v, const std::string& where);

} // namespace koravi::manifest
