// Object management, attribute and search functions of the fake.
//
// Object handles are not checked: a handle missing from `objects` is an
// object without attributes, so tests script only what they read.
#include "fake_internal.h"

#include <algorithm>
#include <cstring>

namespace fake::impl {

// A null template is fine only when it claims no entries. A null value with length 0 is an empty
// attribute and passes; a null value with length 4 is refused. Callers run this before they read
// values, so a non-zero length then implies a non-null pointer.
CK_RV checkTemplate(const CK_ATTRIBUTE* t, CK_ULONG n) {
    if (t == nullptr) return n == 0 ? CKR_OK : CKR_ARGUMENTS_BAD;
    for (CK_ULONG i = 0; i < n; ++i) {
        if (t[i].pValue == nullptr && t[i].ulValueLen > 0) return CKR_ATTRIBUTE_VALUE_INVALID;
    }
    return CKR_OK;
}

// Merges the template into the object, creating the object if the handle is new. Attributes the
// template doesn't name keep their values, and if a type occurs twice the later entry wins.
void storeTemplate(State& s, CK_OBJECT_HANDLE object, const CK_ATTRIBUTE* t, CK_ULONG n) {
    auto& attrs = s.objects[object];
    for (CK_ULONG i = 0; t != nullptr && i < n; ++i) {
        attrs[t[i].type] = copyBytes(t[i].pValue, t[i].ulValueLen);
        // The bytes stored above hold the caller's own pointers for a nested template, and those
        // may be dead once the call returns. The entries are therefore also copied by value into
        // `nestedTemplates`, which is what C_GetAttributeValue answers from.
        if (isNestedTemplateType(t[i].type) && t[i].pValue != nullptr) {
            auto& nested = s.nestedTemplates[object][t[i].type];
            // Setting the attribute again replaces the old entries instead of appending to them.
            nested.clear();
            const auto* entries = static_cast<const CK_ATTRIBUTE*>(t[i].pValue);
            // The division drops a trailing partial entry: a length of two entries plus 5 bytes
            // gives two.
            for (CK_ULONG j = 0; j < t[i].ulValueLen / sizeof(CK_ATTRIBUTE); ++j) {
                nested.emplace_back(entries[j].type, copyBytes(entries[j].pValue, entries[j].ulValueLen));
            }
        }
    }
}

namespace {

// The scripted refusal of the template's class, CKR_OK when there is none.
CK_RV refusedClass(State& s, const CK_ATTRIBUTE* t, CK_ULONG n) {
    // Needs a template that passed `checkTemplate`: that is why `t` may be indexed up to `n` and
    // why a CKA_CLASS entry of the right length has a value to copy. A class entry of another
    // length is skipped, not refused.
    for (CK_ULONG i = 0; i < n; ++i) {
        if (t[i].type != CKA_CLASS || t[i].ulValueLen != sizeof(CK_OBJECT_CLASS)) continue;
        CK_OBJECT_CLASS cls;
        memcpy(&cls, t[i].pValue, sizeof cls);
        auto it = s.createRefused.find(cls);
        if (it != s.createRefused.end()) return it->second;
    }
    return CKR_OK;
}

}  // namespace

CK_RV C_CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR t, CK_ULONG n,
                     CK_OBJECT_HANDLE_PTR object) {
    Frame f("C_CreateObject");
    f.args({session, n});
    f.templ(t, n, true);
    f.call().outNull = object == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (object == nullptr) return CKR_ARGUMENTS_BAD;
    if ((rv = checkTemplate(t, n)) != CKR_OK) return rv;
    // The refusal comes before a handle is taken, so a refused object leaves no gap in the
    // numbering.
    if ((rv = refusedClass(f.st(), t, n)) != CKR_OK) return rv;
    *object = f.st().nextObject++;
    storeTemplate(f.st(), *object, t, n);
    return CKR_OK;
}

CK_RV C_CopyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR t,
                   CK_ULONG n, CK_OBJECT_HANDLE_PTR newObject) {
    Frame f("C_CopyObject");
    f.args({session, object, n});
    f.templ(t, n, true);
    f.call().outNull = newObject == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (newObject == nullptr) return CKR_ARGUMENTS_BAD;
    if ((rv = checkTemplate(t, n)) != CKR_OK) return rv;
    State& s = f.st();
    *newObject = s.nextObject++;
    auto source = s.objects.find(object);
    // The copy starts with the source's attributes, and the template is then laid over them. A
    // source with a label and an ID, copied with a new label, gives an object with the new label
    // and the old ID. The source itself is unchanged.
    s.objects[*newObject] = source != s.objects.end() ? source->second
                                                     : std::map<CK_ATTRIBUTE_TYPE, Bytes>{};
    storeTemplate(s, *newObject, t, n);
    return CKR_OK;
}

CK_RV C_DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    Frame f("C_DestroyObject");
    f.args({session, object});
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    // Erasing a handle that isn't in the store does nothing, so destroying an object twice returns
    // CKR_OK both times.
    f.st().objects.erase(object);
    return CKR_OK;
}

CK_RV C_GetObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size) {
    Frame f("C_GetObjectSize");
    f.args({session, object});
    f.call().outNull = size == nullptr;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (size == nullptr) return CKR_ARGUMENTS_BAD;
    *size = f.st().objectSize;
    return CKR_OK;
}

namespace {

// Looks only at the `sensitive` list, not at whether the object has the attribute. A type that is
// listed but not stored is therefore reported as sensitive, not as unknown.
bool isSensitive(State& s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    auto it = s.sensitive.find(object);
    return it != s.sensitive.end() &&
           std::find(it->second.begin(), it->second.end(), type) != it->second.end();
}

const std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>* nestedTemplateOf(State& s, CK_OBJECT_HANDLE object,
                                                                          CK_ATTRIBUTE_TYPE type) {
    // Uses `find` rather than `[]`, so that asking doesn't create empty entries. The returned
    // pointer refers into the State and holds only while that entry stays in place.
    auto o = s.nestedTemplates.find(object);
    if (o == s.nestedTemplates.end()) return nullptr;
    auto t = o->second.find(type);
    return t != o->second.end() ? &t->second : nullptr;
}

// A nested template in its three steps; false when a buffer is too small.
bool answerNested(const std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>& nested, CK_ATTRIBUTE& a) {
    // The outer length counts the entry structures alone. Two nested attributes need 2 *
    // sizeof(CK_ATTRIBUTE), whatever the size of their values.
    const CK_ULONG need = nested.size() * sizeof(CK_ATTRIBUTE);
    if (a.pValue == nullptr) {
        a.ulValueLen = need;
        return true;
    }
    if (a.ulValueLen < need) {
        a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return false;
    }
    bool fits = true;
    auto* entries = static_cast<CK_ATTRIBUTE*>(a.pValue);
    for (size_t j = 0; j < nested.size(); ++j) {
        CK_ATTRIBUTE& e = entries[j];
        e.type = nested[j].first;
        const Bytes& v = nested[j].second;
        // Second step: the caller has supplied the array with null value pointers and learns the
        // type and length of each entry. In the third step it passes buffers and gets the values.
        // The choice is made per entry, so one call may mix both.
        if (e.pValue == nullptr) {
            e.ulValueLen = v.size();
        } else if (e.ulValueLen < v.size()) {
            e.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            // The loop goes on after a short buffer, so the remaining entries are still answered.
            fits = false;
        } else {
            if (!v.empty()) std::memcpy(e.pValue, v.data(), v.size());
            e.ulValueLen = v.size();
        }
    }
    // The outer length is set even if an inner buffer was too small, because the array itself did
    // fit.
    a.ulValueLen = need;
    return fits;
}

}  // namespace

// Every entry is processed; when several fail, the code about the
// attribute itself (sensitive, then unknown) wins over the buffer size.
CK_RV C_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR t,
                          CK_ULONG n) {
    Frame f("C_GetAttributeValue");
    f.args({session, object, n});
    // The buffers are output here and may be uninitialized, so only types, lengths and pointers
    // are recorded, not the bytes.
    f.templ(t, n, false);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (t == nullptr && n > 0) return CKR_ARGUMENTS_BAD;
    State& s = f.st();
    // Stands in for the attributes of an unknown handle, so each requested type then comes out as
    // unknown unless it is sensitive or nested.
    static const std::map<CK_ATTRIBUTE_TYPE, Bytes> none;
    auto found = s.objects.find(object);
    const auto& attrs = found != s.objects.end() ? found->second : none;
    bool sensitive = false, unknown = false, tooSmall = false;
    for (CK_ULONG i = 0; i < n; ++i) {
        CK_ATTRIBUTE& a = t[i];
        auto value = attrs.find(a.type);
        const auto* nested = nestedTemplateOf(s, object, a.type);
        if (nested != nullptr && !isSensitive(s, object, a.type)) {
            // `|=` doesn't short-circuit, so `answerNested` runs even when an earlier entry was
            // already too small.
            tooSmall |= !answerNested(*nested, a);
            continue;
        }
        if (isSensitive(s, object, a.type)) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            sensitive = true;
        } else if (value == attrs.end()) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            unknown = true;
        } else if (a.pValue == nullptr) {
            // A scripted length affects only the size query. With a 4-byte value and a scripted
            // 10, the query reports 10; the next call with a 10-byte buffer copies 4 bytes and
            // sets the length to 4.
            auto scripted = s.sizeQueryLen.find(a.type);
            a.ulValueLen = scripted != s.sizeQueryLen.end() ? scripted->second : value->second.size();
        } else if (a.ulValueLen < value->second.size()) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            tooSmall = true;
        } else {
            if (!value->second.empty()) std::memcpy(a.pValue, value->second.data(), value->second.size());
            a.ulValueLen = value->second.size();
        }
    }
    if (sensitive) return CKR_ATTRIBUTE_SENSITIVE;
    if (unknown) return CKR_ATTRIBUTE_TYPE_INVALID;
    if (tooSmall) return CKR_BUFFER_TOO_SMALL;
    return CKR_OK;
}

CK_RV C_SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR t,
                          CK_ULONG n) {
    Frame f("C_SetAttributeValue");
    f.args({session, object, n});
    f.templ(t, n, true);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if ((rv = checkTemplate(t, n)) != CKR_OK) return rv;
    // An unknown handle becomes a stored object here, and later searches can find it.
    storeTemplate(f.st(), object, t, n);
    return CKR_OK;
}

CK_RV C_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR t, CK_ULONG n) {
    Frame f("C_FindObjectsInit");
    f.args({session, n});
    f.templ(t, n, true);
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if ((rv = checkTemplate(t, n)) != CKR_OK) return rv;
    State& s = f.st();
    // The position and the matches belong to the State, not to a session, so a new search started
    // on any session replaces the one before.
    s.findPos = 0;
    s.matches.clear();
    // With scripted `findResults` the template is checked but not compared. Otherwise the matches
    // are collected now, so objects created or destroyed during the search don't change what it
    // hands out.
    if (s.findResults.empty()) {
        for (const auto& [handle, attrs] : s.objects) {
            bool all = true;
            // An object must hold each listed type with exactly equal bytes; extra attributes
            // don't matter. An empty template therefore matches all objects. A missing attribute
            // doesn't match an empty value.
            for (CK_ULONG i = 0; all && i < n; ++i) {
                auto held = attrs.find(t[i].type);
                all = held != attrs.end() && held->second == copyBytes(t[i].pValue, t[i].ulValueLen);
            }
            if (all) s.matches.push_back(handle);
        }
    }
    return CKR_OK;
}

// Hands out `findResults` (or the store's matches) in order, at most `max` per call.
CK_RV C_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                    CK_ULONG_PTR count) {
    Frame f("C_FindObjects");
    f.args({session, max});
    f.call().outNull = objects == nullptr;
    f.call().outCapacity = max;
    CK_RV rv;
    if (f.scripted(rv)) return rv;
    if (count == nullptr || (objects == nullptr && max > 0)) return CKR_ARGUMENTS_BAD;
    State& s = f.st();
    const auto& results = s.findResults.empty() ? s.matches : s.findResults;
    // The comparison keeps the unsigned subtraction from wrapping if the position lies beyond the
    // end. Five results with `max` at 2 come out as 2, 2, 1 and then 0, which tells the caller the
    // search is over.
    const size_t left = s.findPos < results.size() ? results.size() - s.findPos : 0;
    const size_t n = std::min<size_t>(left, max);
    // `objects` can be null only when `max` is 0, and then `n` is 0 and nothing is copied.
    std::copy_n(results.begin() + static_cast<std::ptrdiff_t>(s.findPos), n, objects);
    s.findPos += n;
    *count = n;
    return CKR_OK;
}

}  // namespace fake::impl
