// The built-in classes, installed in this order by install_builtins.
#pragma once

#include "machine.h"

namespace brelvin::avm2 {

void register_builtin(Machine& m, Class* c, Builtin id);
void install_builtins(Machine& m);
void install_core(Machine& m);
void install_string(Machine& m);
void install_array(Machine& m);
void install_date(Machine& m);
void install_json(Machine& m);
void install_dictionary(Machine& m);
void install_proxy(Machine& m);
void install_byte_array(Machine& m);
void install_utils_functions(Machine& m);  // getTimer, setTimeout …, getDefinitionByName
void install_regexp(Machine& m);
void install_xml(Machine& m);
void install_display(Machine& m);   // the flash.* classes over the stage (flash/)

// Shared between the files that implement them.
bool parse_index(const std::u16string& s, uint32_t& out);
double string_to_number(const std::u16string& s);
struct RegExpObj;
// Runs a regular expression at `start`; fills capture pairs (-1 for unset).
bool regexp_exec_at(Machine& m, RegExpObj* re, const std::u16string& s, size_t start, std::vector<int>& caps);
bool regexp_search(Machine& m, RegExpObj* re, const std::u16string& s, size_t start, std::vector<int>& caps);
RegExpObj* as_regexp(Value v);
bool regexp_global(RegExpObj* re);
Value regexp_make_match(Machine& m, RegExpObj* re, const std::u16string& s, const std::vector<int>& caps);
uint32_t regexp_group_count(RegExpObj* re);
// A ByteArray's storage and read position, or null for other values.
std::vector<uint8_t>* bytearray_bytes(Value v);
uint32_t* bytearray_position(Value v);
// Writes 32-bit floats at a ByteArray's position in its byte order and moves
// the position past them (Sound.extract, SoundMixer.computeSpectrum).
void bytearray_write_floats(Value v, const float* values, size_t count);
// The whole 32-bit floats of a ByteArray from its start, in its byte order.
std::vector<float> bytearray_floats(Value v);

}  // namespace brelvin::avm2
