/*
 * Keeps an owned deep copy of one recipient info, so it outlives the message it was read from;
 * copying the wrapper duplicates it again.
 */
#include "core/pki/RecipInfo.h"

#include "core/gateway/ResultCodes.h"

namespace sigvale {

namespace {
PKCS7_RECIP_INFO* dupRecipInfo(const PKCS7_RECIP_INFO* ri) {
  if (ri == nullptr) return nullptr;
  // ASN1_item_dup takes a non-const pointer and makes the copy by encoding and decoding the item.
  return static_cast<PKCS7_RECIP_INFO*>(
      ASN1_item_dup(ASN1_ITEM_rptr(PKCS7_RECIP_INFO), const_cast<PKCS7_RECIP_INFO*>(ri)));
}
}  // namespace

RecipInfo::RecipInfo(const RecipInfo& other) : ri_(dupRecipInfo(other.ri_.get())) {}

RecipInfo& RecipInfo::operator=(const RecipInfo& other) {
  if (this != &other) ri_.reset(dupRecipInfo(other.ri_.get()));
  return *this;
}

bool RecipInfo::set(const PKCS7_RECIP_INFO* ri) {
  ri_.reset(dupRecipInfo(ri));
  // False when ri is null or the copy fails, which leaves the wrapper empty.
  return ri_ != nullptr;
}

uint32_t RecipInfo::getEncKey(BinData& out) const {
  out.clear();
  // A zero-length key counts as absent.
  if (!ri_ || ri_->enc_key == nullptr || ASN1_STRING_length(ri_->enc_key) <= 0) return rc::kRecipInfoEmpty;
  out.assign(ASN1_STRING_get0_data(ri_->enc_key), static_cast<uint32_t>(ASN1_STRING_length(ri_->enc_key)));
  return rc::kOk;
}

bool RecipInfo::isMatch(const Cert& cert) const {
  return ri_ && issuerSerialMatches(ri_->issuer_and_serial, cert);
}

}  // namespace sigvale
