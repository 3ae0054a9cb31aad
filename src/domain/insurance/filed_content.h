#pragma once

// What an electronic filing sends the payer of a claim: its patient, dates,
// lines, amounts, payer, member and referral numbers (the content
// sameFiledContent compares; its status and marks aside), as one digest. A
// desk names the digest of the claim its card showed, and the server, which
// files the claim it holds, works out the same from its stored copy and
// refuses a filing whose claim it holds is another. One function serves both,
// over the claim read from its row form, so their digests agree whatever
// spelling a writer gave a value (a whole amount with a fraction, the lines'
// keys in another order).

#include "domain/entities/ledger_entry.h"

#include <initializer_list>

namespace qiv {

// The claim's columns a filing files, by their row names.
inline constexpr std::initializer_list<const char*> kFiledClaimColumns = {
    "patient_id",      "claim_date", "total_amount",  "procedures_list", "payer_name",      "member_id",
    "date_of_service", "payer_id",   "insurer_share", "patient_share",   "referral_number", "referral_ceiling"};

QString filedContentDigest(const InsuranceClaim& claim);

}  // namespace qiv
