// Reading a private data member without a hook in its class: an explicit
// instantiation may name a private member, and the friend it defines hands
// the member pointer out.
//
//   struct EofTag {
//       using type = int CBuffer::*;
//       friend type FieldOf(EofTag);
//   };
//   template struct PrivateField<EofTag, &CBuffer::bEof>;
//   ... buffer.*FieldOf(EofTag{}) ...
#ifndef KOB_UNIT_PRIVATE_FIELD_H
#define KOB_UNIT_PRIVATE_FIELD_H

template <typename Tag, typename Tag::type Field>
struct PrivateField {
    friend typename Tag::type FieldOf(Tag) { return Field; }
};

#endif
