/*
 * Keeps a deep copy of a PKCS7_ENC_CONTENT and reads its ciphertext, IV parameter and symmetric
 * algorithm code from that copy. Copies duplicate the structure through its ASN.1 item, and moves
 * transfer it.
 */
#include "core/pki/EncContent.h"

#include "core/gateway/ResultCodes.h"
#include "core/pki/AlgorithmCodes.h"
#include "core/pki/SymmUtil.h"

namespace sigvale {

namespace {
PKCS7_ENC_CONTENT* dupEncContent(const PKCS7_ENC_CONTENT* ec) {
  if (ec == nullptr) return nullptr;
  // ASN1_item_dup encodes and decodes through the item template, which yields an independent copy.
  return static_cast<PKCS7_ENC_CONTENT*>(
      ASN1_item_dup(ASN1_ITEM_rptr(PKCS7_ENC_CONTENT), const_cast<PKCS7_ENC_CONTENT*>(ec)));
}
}  // namespace

EncContent::EncContent(const EncContent& other) : ec_(dupEncContent(other.ec_.get())) {}

EncContent& EncContent::operator=(const EncContent& other) {
  if (this != &other) ec_.reset(dupEncContent(other.ec_.get()));
  return *this;
}

bool EncContent::set(const PKCS7_ENC_CONTENT* ec) {
  // A null input or a failed copy leaves the object empty and returns false.
  ec_.reset(dupEncContent(ec));
  return ec_ != nullptr;
}

uint32_t EncContent::getEncData(BinData& out) const {
  out.clear();
  // Missing or zero-length ciphertext is reported as no data.
  if (!ec_ || ec_->enc_data == nullptr || ASN1_STRING_length(ec_->enc_data) <= 0) return rc::kEncContentNoData;
  out.assign(ASN1_STRING_get0_data(ec_->enc_data), static_cast<uint32_t>(ASN1_STRING_length(ec_->enc_data)));
  return rc::kOk;
}

uint32_t EncContent::getIV(BinData& out) const {
  out.clear();
  const ASN1_TYPE* param = ec_ && ec_->algorithm ? ec_->algorithm->parameter : nullptr;
  // Only an OCTET STRING parameter counts; an empty one, as RC4 carries, succeeds with an empty
  // IV.
  if (param == nullptr || param->type != V_ASN1_OCTET_STRING || param->value.octet_string == nullptr) {
    return rc::kEncContentNoIv;
  }
  const ASN1_OCTET_STRING* iv = param->value.octet_string;
  out.assign(ASN1_STRING_get0_data(iv), static_cast<uint32_t>(ASN1_STRING_length(iv)));
  return rc::kOk;
}

uint32_t EncContent::getSymmAlg() const {
  if (!ec_ || ec_->algorithm == nullptr) return 0;
  const std::string oid = oidText(ec_->algorithm->algorithm);
  // SM4 is named by one code in both directions; the alternate code is what readers report.
  for (uint32_t code : {alg::kSymmRc4, alg::kSymmDesCbc, alg::kSymmDesEde3Cbc, alg::kSymmAes128Cbc,
                        alg::kSymmSm4Alt}) {
    // The first match wins, and an OID matching none of the five codes yields 0.
    if (oid == SymmUtil::cipherOid(code)) return code;
  }
  return 0;
}

}  // namespace sigvale
