// The Windows chain engine's raw outcome and how it is read: which refusals are final and which
// leave room for the program's own authorities. Separate from the engine call so that the
// reading can be tested with any outcome, including the ones Wine never produces (its engine
// ignores the Disallowed store).
#pragma once

#include <string>
#include <vector>

#include "platform/trust_store.h"

namespace zel {

// What one chain check of the engine gave.
struct chainEngineOutcome {
  // A call of the engine failed (the certificate unreadable, no engine, no chain): its error
  // code; the other members are then 0.
  unsigned long CallError = 0;
  // CERT_TRUST_STATUS.dwErrorStatus of the chain (CERT_TRUST_* bits).
  unsigned long ChainStatus = 0;
  // CERT_CHAIN_POLICY_STATUS.dwError of the SSL policy (an HRESULT; 0: the policy passed).
  unsigned long PolicyError = 0;
};

// The verdict of an outcome. Placeable only for a chain whose sole faults are an unknown root
// or a missing link (CERT_TRUST_IS_UNTRUSTED_ROOT, CERT_TRUST_IS_PARTIAL_CHAIN, with the
// SSL policy saying the same): anything else the engine found, even beside those, is final.
// The reason is the system's text for the most telling fault.
chainVerdict readChainEngineOutcome(const chainEngineOutcome& o);

// The engine itself, replaceable by tests: given the leaf and the candidate certificates (DER),
// it returns the outcome. The default asks CertGetCertificateChain and
// CertVerifyCertificateChainPolicy. Returns the previous engine; null restores the default.
using chainEngineFn = chainEngineOutcome (*)(const std::string& leafDer,
                                             const std::vector<std::string>& candidatesDer);
chainEngineFn setChainEngine(chainEngineFn engine);

// How long the engine may wait for one URL (a missing intermediate named by the certificate,
// an automatic root update) before it gives up on it, in milliseconds.
inline constexpr unsigned long kChainUrlTimeoutMs = 4000;

}  // namespace zel
