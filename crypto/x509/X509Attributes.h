// Attributes and attribute sets of signed data: owning holders, and the DER encoding of a set
// (the form whose digest a signature covers).
#pragma once

#include "crypto/OpenSSLHolder.h"
#include "foundation/streams/ByteWindow.h"

#include <cstddef>
#include <openssl/x509.h>

void DeleteX509AttributeStack(STACK_OF(X509_ATTRIBUTE) * stack) noexcept;

using AutoX509Attribute = OpenSSLHolder<X509_ATTRIBUTE, X509_ATTRIBUTE_free>;
using AutoX509AttributeStack = OpenSSLHolder<STACK_OF(X509_ATTRIBUTE), DeleteX509AttributeStack>;

// DuplicateX509AttributeFailed.
AutoX509Attribute DuplicateX509Attribute(const X509_ATTRIBUTE* attribute);
// CreateX509AttributeStackFailed.
AutoX509AttributeStack NewX509AttributeStack();
// Moves the attribute onto the stack; X509_ATTRIBUTE_push_Failed, the attribute then freed.
void PushX509Attribute(STACK_OF(X509_ATTRIBUTE) * stack, AutoX509Attribute attribute);

// The size of the set's DER encoding; X509AttributeStackWrittenSizeBoundFailed.
std::size_t X509AttributeSetEncodedSize(STACK_OF(X509_ATTRIBUTE) * stack);
// Writes the set's DER encoding at the window's position and moves the position past it;
// WriteX509AttributeStackFailed. A window without room for it is a RequirementFailure, and
// nothing is written.
void EncodeX509AttributeSet(ByteWindow& output, STACK_OF(X509_ATTRIBUTE) * stack);
