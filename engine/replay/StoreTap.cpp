/*
 * Passes reads and writes on to the store that now() picks, noting the key first while tracking is
 * on. used_ holds the keys touched, read_ just those whose first use was a read, with values from
 * the atStart_ snapshot.
 */
#include "engine/replay/StoreTap.h"

namespace engine {

void StoreTap::startTracking() {
    tracking_ = true;
    const auto entries = own_.entries();
    atStart_ = {entries.begin(), entries.end()};
    read_.clear();
    used_.clear();
}

StoreTap::Noted StoreTap::stopTracking() {
    tracking_ = false;
    Noted out(read_.begin(), read_.end());
    atStart_.clear();
    read_.clear();
    used_.clear();
    return out;
}

// Starts from the game's store, not from an earlier copy, so one replay's writes never reach the
// next.
void StoreTap::useCopy(const Noted& values) {
    const auto entries = own_.entries();
    std::map<std::string, Value, std::less<>> seeded(entries.begin(), entries.end());
    for (const auto& [key, value] : values) {
        if (value) {
            seeded[key] = *value;
        } else {
            // The run found this key never written, so it must be missing here even if the game
            // has since set it.
            seeded.erase(key);
        }
    }
    auto copy = makeMemoryStore();
    StoreTransaction whole(*copy);
    for (const auto& [key, value] : seeded) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            copy->setInt(key, *i);
        } else {
            copy->setText(key, std::get<std::string>(value));
        }
    }
    copy_ = std::move(copy);
}

// With 5 at the start, read, set to 9 and read again, a key stays noted as 5.
void StoreTap::noteRead(std::string_view key) {
    if (used_.find(key) != used_.end()) return;
    used_.emplace(key);
    const auto it = atStart_.find(key);
    read_.emplace(std::string(key), it == atStart_.end() ? std::nullopt : std::optional<Value>(it->second));
}

void StoreTap::noteWrite(std::string_view key) {
    if (used_.find(key) == used_.end()) used_.emplace(key);
}

std::int32_t StoreTap::getInt(std::string_view key) {
    if (tracking_) noteRead(key);
    return now().getInt(key);
}

void StoreTap::setInt(std::string_view key, std::int32_t value) {
    if (tracking_) noteWrite(key);
    now().setInt(key, value);
}

// Shares used_ with getInt(), so a key is noted once whichever type is asked for.
std::string StoreTap::getText(std::string_view key) {
    if (tracking_) noteRead(key);
    return now().getText(key);
}

void StoreTap::setText(std::string_view key, std::string_view value) {
    if (tracking_) noteWrite(key);
    now().setText(key, value);
}

}  // namespace engine
