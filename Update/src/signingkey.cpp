#include "signingkey.h"

#include "buildsettings.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

constexpr int publicKeySize = 32;
constexpr int signatureSize = 64;

using Encoding = std::array<unsigned char, publicKeySize>;

Encoding filled(unsigned char first, unsigned char middle, unsigned char last)
{
    Encoding e;
    e.fill(middle);
    e.front() = first;
    e.back() = last;
    return e;
}

Encoding fromBytes(std::initializer_list<unsigned char> bytes)
{
    Encoding e{};
    std::copy(bytes.begin(), bytes.end(), e.begin());
    return e;
}

// The eight points of small order, each as its canonical encoding, and the non-canonical
// encodings that name the same points (x = 0 with the sign bit set, and y = p or p + 1). With
// any of them as the public key, a signature whose R is of small order and whose S is 0
// verifies for many messages, so none of them may be a key.
const std::array<Encoding, 14>& smallOrderEncodings()
{
    static const Encoding order8a = fromBytes(
        {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
         0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05});
    static const Encoding order8b = fromBytes(
        {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
         0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a});
    static const std::array<Encoding, 14> list = [] {
        Encoding order8aNeg = order8a;
        order8aNeg.back() |= 0x80;
        Encoding order8bNeg = order8b;
        order8bNeg.back() |= 0x80;
        return std::array<Encoding, 14>{
            filled(0x01, 0x00, 0x00), // the neutral element (order 1)
            filled(0xec, 0xff, 0x7f), // y = p - 1 (order 2)
            filled(0x00, 0x00, 0x00), // y = 0 (order 4)
            filled(0x00, 0x00, 0x80), // y = 0, the other x (order 4)
            order8a,
            order8aNeg,
            order8b,
            order8bNeg,
            // Non-canonical encodings of the same points.
            filled(0x01, 0x00, 0x80), // the neutral element with the sign of a nonexistent x
            filled(0xec, 0xff, 0xff), // y = p - 1 likewise
            filled(0xed, 0xff, 0x7f), // y = p, which is 0
            filled(0xed, 0xff, 0xff),
            filled(0xee, 0xff, 0x7f), // y = p + 1, which is 1
            filled(0xee, 0xff, 0xff),
        };
    }();
    return list;
}

using BigNumber = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

BigNumber bigNumber(BIGNUM* n)
{
    return BigNumber(n, &BN_free);
}

// Decodes the point as RFC 8032 (5.1.3) does, with libcrypto's modular arithmetic: y must be
// below p, and x^2 = (y^2 - 1) / (d y^2 + 1) must have a square root mod p (BN_mod_sqrt checks
// its result and fails on a non-residue), and x = 0 must not come with the sign bit set.
QString decodeProblem(const Encoding& encoding)
{
    Encoding yBytes = encoding;
    const bool sign = (yBytes.back() & 0x80) != 0;
    yBytes.back() &= 0x7f;

    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    BigNumber p = bigNumber(BN_new());
    BigNumber d = bigNumber(nullptr);
    BigNumber y = bigNumber(BN_lebin2bn(yBytes.data(), publicKeySize, nullptr));
    BigNumber y2 = bigNumber(BN_new());
    BigNumber u = bigNumber(BN_new());
    BigNumber v = bigNumber(BN_new());
    BigNumber x2 = bigNumber(BN_new());
    BigNumber one = bigNumber(BN_new());
    {
        BIGNUM* parsed = nullptr;
        if (BN_hex2bn(&parsed, "52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3") == 0)
            return QString("the curve constant could not be read");
        d.reset(parsed);
    }
    if (!ctx || !p || !y || !y2 || !u || !v || !x2 || !one || !BN_one(one.get()) ||
        !BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19))
        return QString("the key could not be checked");
    if (BN_cmp(y.get(), p.get()) >= 0)
        return QString("the public key is not a canonical point encoding");
    if (!BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) ||
        !BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()) ||
        !BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) ||
        !BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()))
        return QString("the key could not be checked");
    // d y^2 + 1 is never 0 mod p, since -1/d is not a square.
    BigNumber vInverse = bigNumber(BN_mod_inverse(nullptr, v.get(), p.get(), ctx.get()));
    if (!vInverse || !BN_mod_mul(x2.get(), u.get(), vInverse.get(), p.get(), ctx.get()))
        return QString("the key could not be checked");
    if (BN_is_zero(x2.get()))
        return sign ? QString("the public key is not a canonical point encoding") : QString();
    BigNumber x = bigNumber(BN_mod_sqrt(nullptr, x2.get(), p.get(), ctx.get()));
    if (!x) {
        // The failed root leaves "not a square" in the thread's error queue, where the next TLS
        // call on this thread would find it.
        ERR_clear_error();
        return QString("the public key is not a point of the curve");
    }
    return QString();
}

QByteArray decodeBase64(const QString& text, bool* ok)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *ok = decoded && !text.isEmpty();
    return *ok ? *decoded : QByteArray();
}

} // namespace

QString SigningKey::pointProblem(const QByteArray& key)
{
    if (key.size() != publicKeySize)
        return QString("the public key is %1 bytes long, not %2").arg(key.size()).arg(publicKeySize);
    Encoding encoding;
    std::copy(key.begin(), key.end(), encoding.begin());
    for (const Encoding& weak : smallOrderEncodings()) {
        if (weak == encoding)
            return QString("the public key is a point of small order, under which forged signatures verify");
    }
    return decodeProblem(encoding);
}

SigningKey SigningKey::fromBase64(const QString& base64)
{
    SigningKey key;
    if (base64.isEmpty())
        return key;
    bool ok = false;
    const QByteArray bytes = decodeBase64(base64, &ok);
    if (!ok)
        return unusable("the public key is not valid base64");
    const QString problem = pointProblem(bytes);
    if (!problem.isEmpty())
        return unusable(problem);
    key.m_state = State::Valid;
    key.m_key = bytes;
    return key;
}

SigningKey SigningKey::unusable(const QString& problem)
{
    SigningKey key;
    key.m_state = State::Malformed;
    key.m_problem = problem;
    return key;
}

SigningKey SigningKey::hostOrBuiltIn(const QString& hostKey, const QString& hostKeyProblem)
{
    if (!hostKeyProblem.isEmpty())
        return unusable(hostKeyProblem);
    return fromBase64(hostKey.isEmpty() ? QString(UPDATER_PACKAGE_PUBLIC_KEY) : hostKey);
}

bool SigningKey::verify(const QByteArray& message, const QByteArray& signature) const
{
    if (m_state != State::Valid || signature.size() != signatureSize)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(m_key.constData()),
                                    static_cast<size_t>(m_key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself, so no digest type is given.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}
