// Hash objects, signing and verification.
#include <cstring>

#include "platform/crypto/CryptoApi.h"
#include "platform/crypto/CryptoHandles.h"

namespace sigvale::platform {

// The hash keeps a shared_ptr to the context, because signing later reaches the container's keys
// through that session.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  auto prov = provTable().get(hProv);
  if (!prov) return failWith(NTE_BAD_UID);
  if (phHash == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  if (hKey != 0) return failWith(NTE_BAD_KEY);  // keyed hashes are not offered
  if (dwFlags != 0) return failWith(NTE_BAD_FLAGS);
  auto obj = std::make_shared<HashObj>();
  obj->prov = prov;
  // The algorithm is checked inside HashState::create; on failure no handle is added.
  const DWORD r = HashState::create(Algid, obj->state);
  if (r != ERROR_SUCCESS) return failWith(r);
  *phHash = hashTable().add(std::move(obj));
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD) {
  auto h = hashTable().get(hHash);
  if (!h) return failWith(NTE_BAD_HASH);
  // A null buffer is accepted with length 0, so an empty update succeeds.
  if (pbData == nullptr && dwDataLen != 0) return failWith(ERROR_INVALID_PARAMETER);
  const DWORD r = h->state->update(pbData, dwDataLen);
  return r == ERROR_SUCCESS ? TRUE : failWith(r);
}

BOOL CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD) {
  auto h = hashTable().get(hHash);
  if (!h) return failWith(NTE_BAD_HASH);
  if (dwParam != HP_HASHVAL) return failWith(NTE_BAD_TYPE);
  if (pbData == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  // As on the platform the value is as long as the hash algorithm's digest.
  const DWORD r = h->state->setValue(pbData, h->state->size());
  return r == ERROR_SUCCESS ? TRUE : failWith(r);
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD) {
  auto h = hashTable().get(hHash);
  if (!h) return failWith(NTE_BAD_HASH);
  // Four bytes for the DWORD parameters; for HP_HASHVAL, value() replaces the contents with the
  // digest.
  std::vector<uint8_t> out(4);
  DWORD v = 0;
  switch (dwParam) {
    case HP_ALGID:
      v = h->state->alg();
      break;
    case HP_HASHSIZE:
      v = static_cast<DWORD>(h->state->size());
      break;
    case HP_HASHVAL: {
      const DWORD r = h->state->value(out);
      if (r != ERROR_SUCCESS) return failWith(r);
      return copyOut(out, pbData, pdwDataLen);
    }
    default:
      return failWith(NTE_BAD_TYPE);
  }
  // The DWORD is copied in host byte order.
  std::memcpy(out.data(), &v, 4);
  return copyOut(out, pbData, pdwDataLen);
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) { return hashTable().remove(hHash) ? TRUE : failWith(NTE_BAD_HASH); }

// The size query already signs and keeps the result, so the second call hands out exactly the
// signature whose length the first reported.
BOOL CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, const char16_t*, DWORD, BYTE* pbSignature, DWORD* pdwSigLen) {
  auto h = hashTable().get(hHash);
  if (!h) return failWith(NTE_BAD_HASH);
  if (pdwSigLen == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> sig;
  // The kept signature is reused only for the same key spec and when a buffer is given; otherwise
  // a new signature is made.
  if (!h->pendingSig.empty() && h->pendingSpec == dwKeySpec && pbSignature != nullptr) {
    sig.swap(h->pendingSig);  // the signature the size query made
  } else {
    std::shared_ptr<ICspKey> key;
    DWORD r;
    {
      // The lock covers only fetching the container key; the signing itself runs outside it.
      std::lock_guard<std::mutex> lock(h->prov->mu);
      r = h->prov->session->getUserKey(dwKeySpec, key);
    }
    if (r != ERROR_SUCCESS) return failWith(r);
    std::vector<uint8_t> digest;
    if ((r = h->state->value(digest)) != ERROR_SUCCESS || (r = key->signHash(h->state->alg(), digest, sig)) != ERROR_SUCCESS) {
      return failWith(r);
    }
  }
  if (pbSignature == nullptr) {
    *pdwSigLen = static_cast<DWORD>(sig.size());
    h->pendingSig = std::move(sig);
    h->pendingSpec = dwKeySpec;
    return TRUE;
  }
  // The pending signature is dropped before copying, so after ERROR_MORE_DATA the next call signs
  // anew.
  h->pendingSig.clear();
  return copyOut(sig, pbSignature, pdwSigLen);
}

BOOL CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen, HCRYPTKEY hPubKey,
                           const char16_t*, DWORD) {
  auto h = hashTable().get(hHash);
  if (!h) return failWith(NTE_BAD_HASH);
  auto key = keyTable().get(hPubKey);
  // Session keys are rejected; the key may come from any context, since only its ICspKey is used.
  if (!key || !key->asym) return failWith(NTE_BAD_KEY);
  if (pbSignature == nullptr) return failWith(ERROR_INVALID_PARAMETER);
  std::vector<uint8_t> digest;
  DWORD r = h->state->value(digest);
  if (r == ERROR_SUCCESS) {
    // The signature bytes are passed on as given, in the byte order the header describes for the
    // algorithm.
    r = key->asym->verifyHash(h->state->alg(), digest, std::vector<uint8_t>(pbSignature, pbSignature + dwSigLen));
  }
  return r == ERROR_SUCCESS ? TRUE : failWith(r);
}

}  // namespace sigvale::platform
