/*
 * Keeps enciphered records one per memory page and deciphers one on request. The constructor
 * copies each record into its page, protects its key material and makes all pages inaccessible;
 * any failure wipes and frees them and leaves the store unavailable. Lookup, under the mutex,
 * makes one page read-only, copies the record out and makes the page inaccessible again. Outside
 * the lock it unprotects the key material, rebuilds the key and deciphers into the caller's
 * buffer, with guards wiping the record copy and the key on every exit.
 */
#include "base/protected_text_store.h"

#include "base/protected_text_memory.h"
#include "base/secure_wipe.h"

#include <cstring>
#include <exception>
#include <stdexcept>

namespace quarrix::client {
namespace memory = protected_text_memory;

namespace {

// Identifiers above this are refused before the cipher is opened or the lock is taken; identifiers
// at or past the record count are refused later, under the lock.
constexpr std::uint32_t kLastIdentifier = 515;

[[noreturn]] void ThrowUnavailable() {
    throw std::runtime_error("Protected text unavailable");
}

// Opened by the first lookup of the process and shared by every lookup after
// it; an open that fails is tried again by the next lookup.
const crypto::AesGcm& Cipher() {
    try {
        static const crypto::AesGcm cipher;
        return cipher;
    } catch (const crypto::CryptoError&) {
        ThrowUnavailable();
    }
}

// For example, 32 passes, while 0, 24 (not a multiple of 16) and 272 fail.
bool ValidKeyMaterialLength(std::size_t bytes) {
    return bytes > 0 && bytes <= kProtectedTextMaxKeyMaterial && bytes % kProtectedTextKeyMaterialBlock == 0;
}

// Wipes what it guards on every way out of a lookup.
template <typename T>
class WipeGuard {
public:
    explicit WipeGuard(T& value) : value_(value) {}
    ~WipeGuard() { SecureWipe(&value_, sizeof value_); }
    WipeGuard(const WipeGuard&) = delete;
    WipeGuard& operator=(const WipeGuard&) = delete;

private:
    T& value_;
};

}  // namespace

ProtectedTextStore::ProtectedTextStore(std::span<ProtectedTextRecord> records) {
    const std::size_t pageSize = memory::PageSize();
    // A page too small for one record, or no records at all, leaves the store unavailable; the
    // input is still wiped below.
    if (pageSize >= sizeof(ProtectedTextRecord) && !records.empty()) {
        pages_ = static_cast<std::byte*>(memory::AllocatePages(pageSize * records.size()));
        if (pages_ != nullptr) {
            pageSize_ = pageSize;
            count_ = records.size();
            bool shielded = true;
            // The loop stops at the first record that fails, and WipeAndRelease then covers all
            // count_ pages, filled or not.
            for (std::size_t i = 0; i < count_ && shielded; ++i) {
                auto* record = reinterpret_cast<ProtectedTextRecord*>(pages_ + i * pageSize_);
                std::memcpy(record, &records[i], sizeof *record);
                const std::size_t material = record->keyMaterialLength;
                shielded =
                    ValidKeyMaterialLength(material) && memory::ProtectKeyMaterial(record->keyMaterial, material);
            }
            shielded = shielded && memory::MakeNoAccess(pages_, pageSize_ * count_);
            if (shielded) {
                available_ = true;
            } else {
                WipeAndRelease();
            }
        }
    }
    SecureWipe(records.data(), records.size_bytes());
}

ProtectedTextStore::~ProtectedTextStore() {
    std::lock_guard lock(mutex_);
    available_ = false;
    // Inaccessible pages are released as they are.
    if (pages_ != nullptr) memory::FreePages(pages_, pageSize_ * count_);
    pages_ = nullptr;
}

void ProtectedTextStore::WipeAndRelease() {
    const std::size_t bytes = pageSize_ * count_;
    // Pages must be made writable again before they can be zeroed; if that fails they are freed
    // without the wipe.
    if (memory::MakeWritable(pages_, bytes)) SecureWipe(pages_, bytes);
    memory::FreePages(pages_, bytes);
    pages_ = nullptr;
    available_ = false;
}

bool ProtectedTextStore::Available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

char* ProtectedTextStore::Lookup(char (&buffer)[kProtectedTextBufferSize], std::uint32_t id) const {
    // Zeroed first, so the buffer holds no earlier text when any of the checks below throws.
    std::memset(buffer, 0, sizeof buffer);
    if (id > kLastIdentifier) throw std::out_of_range("Protected text identifier");
    const crypto::AesGcm& cipher = Cipher();

    ProtectedTextRecord record;
    WipeGuard recordGuard(record);
    {
        std::lock_guard lock(mutex_);
        if (!available_) ThrowUnavailable();
        if (id >= count_) throw std::out_of_range("Protected text identifier");
        // Record id sits at byte offset id × pageSize_; for example, id 3 with 4096-byte pages is
        // at 12288.
        std::byte* page = pages_ + id * pageSize_;
        if (!memory::MakeReadOnly(page, pageSize_)) ThrowUnavailable();
        std::memcpy(&record, page, sizeof record);
        if (!memory::MakeNoAccess(page, pageSize_)) {
            // A page of the store is never left readable.
            SecureWipe(&record, sizeof record);
            std::terminate();
        }
    }

    const std::uint32_t length = record.textLength;
    const std::uint32_t material = record.keyMaterialLength;
    // The stored fields are checked before use: a length above 512 would reach past cipherText,
    // and a bad material length past keyMaterial.
    if (length > kProtectedTextBufferSize || !ValidKeyMaterialLength(material)) ThrowUnavailable();
    if (!memory::UnprotectKeyMaterial(record.keyMaterial, material)) ThrowUnavailable();
    const auto associatedData = ProtectedTextAssociatedData(id, length);
    // Stays false for a zero length, which also keeps buffer[length - 1] below from indexing
    // before the buffer.
    bool authentic = false;
    try {
        auto key = ProtectedTextKey(id, {record.keyMaterial, material});
        WipeGuard keyGuard(key);
        // Deciphered straight into the caller's buffer.
        authentic = length > 0 && cipher.Decrypt(key, record.nonce, associatedData, {record.cipherText, length},
                                                 record.tag, {reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer});
    } catch (const crypto::CryptoError&) {
        ThrowUnavailable();
    }
    // A text that authenticates must still end in the NUL that sealing adds.
    if (!authentic || buffer[length - 1] != '\0') {
        // Bytes that did not authenticate are not handed out.
        SecureWipe(buffer, sizeof buffer);
        throw std::runtime_error("Protected text authentication failed");
    }
    return buffer;
}

}  // namespace quarrix::client
