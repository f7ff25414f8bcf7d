/*
 * Turns the state file's text into a RecordMap, all or nothing: one misplaced or ill-typed value
 * rejects the file. parse_records runs the JSON library's event parser over TableReader, a state
 * machine in which where_ tells what may come next. A record opens with begin_record, takes its
 * values through scalar and assign, and enters the table in commit. It may be an object with named
 * members or an array of ten values in field order.
 */
#include "shell/window_state/state_file.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace tillora::shell::window_state {
namespace {

using Json = nlohmann::json;

// The order is part of the format: array records follow it, and assign goes by index, with 0-1 as
// sizes, 2-5 as coordinates and 6-9 as flags. Changing it means changing assign too.
constexpr std::array<const char*, 10> kFields{"width",  "height",    "x",       "y",         "prev_x",
                                              "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// Gives -1 for a name that is not a field, which marks the member to be skipped.
int field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (name == kFields[i]) return static_cast<int>(i);
  return -1;
}

// Builds the table while the parser streams the text, so that no document
// tree is ever built: nesting costs nothing, and the first value that does not
// fit ends the parse. Each handler answers false to reject the whole file.
class TableReader final : public nlohmann::json_sax<Json> {
 public:
  RecordMap records;
  bool complete = false;

  bool null() override { return scalar(Value{}); }
  bool boolean(bool value) override { return scalar(Value{Value::boolean, value}); }
  bool number_integer(number_integer_t value) override { return scalar(Value{Value::integer, false, value}); }
  // The parser sends non-negative integers here and negative ones to number_integer. A value above
  // the signed 64-bit maximum becomes the "other" kind, as the cast could not hold it; it then
  // fails as a field but passes inside a skipped member.
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return scalar(Value{});
    return scalar(Value{Value::integer, false, static_cast<std::int64_t>(value)});
  }
  // A number written as 1.0 arrives here, so it is refused as a width even though its value is
  // whole.
  bool number_float(number_float_t, const string_t&) override { return scalar(Value{}); }
  bool string(string_t&) override { return scalar(Value{}); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (skipping_ > 0) return ++skipping_, true;
    switch (where_) {
      case Where::outside:
        if (complete) return false;
        where_ = Where::table;
        return true;
      case Where::table_value:
        where_ = Where::record_object;
        begin_record();
        return true;
      case Where::member_value:
        // No field holds an object, so only a member of another name may open one, and its
        // contents are then skipped.
        if (field_ >= 0) return false;
        ++skipping_;
        return true;
      default:
        return false;
    }
  }

  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    if (where_ == Where::table) {
      label_ = name;
      where_ = Where::table_value;
      return true;
    }
    if (where_ == Where::record_object) {
      field_ = field_index(name);
      // A field named twice in one record rejects the file; other names may repeat.
      if (field_ >= 0 && seen_[static_cast<std::size_t>(field_)]) return false;
      where_ = Where::member_value;
      return true;
    }
    return false;
  }

  bool end_object() override {
    if (skipping_ > 0) return end_skipped();
    if (where_ == Where::table) {
      where_ = Where::outside;
      complete = true;
      return true;
    }
    if (where_ != Where::record_object) return false;
    // The object form may list its members in any order, but all ten fields must be there.
    for (bool seen : seen_)
      if (!seen) return false;
    return commit();
  }

  bool start_array(std::size_t) override {
    if (skipping_ > 0) return ++skipping_, true;
    if (where_ == Where::table_value) {
      where_ = Where::record_array;
      begin_record();
      return true;
    }
    if (where_ == Where::member_value && field_ < 0) {
      ++skipping_;
      return true;
    }
    return false;
  }

  bool end_array() override {
    if (skipping_ > 0) return end_skipped();
    // The array form has no names to check, so it must hold exactly ten values.
    if (where_ != Where::record_array || next_ != kFields.size()) return false;
    return commit();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Where { outside, table, table_value, record_object, member_value, record_array };

  struct Value {
    enum Kind { other, boolean, integer } kind = other;
    bool flag = false;
    std::int64_t number = 0;
  };

  // Clears what the previous record left: its seen_ marks would make a repeated field of the next
  // one look like a duplicate, or hide a missing one.
  void begin_record() {
    record_ = WindowRecord{};
    seen_.fill(false);
    next_ = 0;
  }

  bool commit() {
    // A label named twice: the later record wins.
    records[label_] = record_;
    where_ = Where::table;
    return true;
  }

  // skipping_ counts the open brackets inside a skipped member: for [1, {"a": 2}] it goes 1, 2, 1,
  // 0, and at 0 the record's next member may follow.
  bool end_skipped() {
    if (--skipping_ == 0) where_ = Where::record_object;
    return true;
  }

  // Takes a single value wherever one may stand. One at the top level, or directly after a label,
  // falls through to the final false.
  bool scalar(const Value& value) {
    if (skipping_ > 0) return true;
    if (where_ == Where::member_value) {
      where_ = Where::record_object;
      if (field_ < 0) return true;  // a member of another name is skipped
      seen_[static_cast<std::size_t>(field_)] = true;
      return assign(static_cast<std::size_t>(field_), value);
    }
    if (where_ == Where::record_array) {
      if (next_ >= kFields.size()) return false;
      seen_[next_] = true;
      return assign(next_++, value);
    }
    return false;
  }

  bool assign(std::size_t field, const Value& value) {
    // Sizes take 0 to 4294967295; the check is done in 64 bits, before the cast could wrap -1 into
    // a huge width.
    if (field < 2) {
      if (value.kind != Value::integer || value.number < 0 || value.number > std::numeric_limits<std::uint32_t>::max())
        return false;
      (field == 0 ? record_.width : record_.height) = static_cast<std::uint32_t>(value.number);
      return true;
    }
    if (field < 6) {
      if (value.kind != Value::integer || value.number < std::numeric_limits<std::int32_t>::min() ||
          value.number > std::numeric_limits<std::int32_t>::max())
        return false;
      // Field 4, for example, lands on targets[2], which is prev_x.
      std::int32_t* targets[] = {&record_.x, &record_.y, &record_.prev_x, &record_.prev_y};
      *targets[field - 2] = static_cast<std::int32_t>(value.number);
      return true;
    }
    // Only true and false count as flags; 0 and 1 are refused.
    if (value.kind != Value::boolean) return false;
    bool* targets[] = {&record_.maximized, &record_.visible, &record_.decorated, &record_.fullscreen};
    *targets[field - 6] = value.flag;
    return true;
  }

  Where where_ = Where::outside;
  std::size_t skipping_ = 0;
  std::string label_;
  WindowRecord record_;
  std::array<bool, kFields.size()> seen_{};
  int field_ = -1;
  std::size_t next_ = 0;
};

}  // namespace

Result<RecordMap> parse_records(std::string_view text) {
  // The parser would step over a byte-order mark, which is not JSON whitespace.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("the window-state file is not one JSON object");
  TableReader reader;
  bool parsed = false;
  try {
    // The last two arguments refuse text after the object and refuse comments.
    parsed = Json::sax_parse(text, &reader, Json::input_format_t::json, true, false);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || !reader.complete) return fail("the window-state file is not a valid table of window records");
  return std::move(reader.records);
}

}  // namespace tillora::shell::window_state
