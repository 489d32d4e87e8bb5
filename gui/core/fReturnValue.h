// The result of a script method: eight bytes holding one value of any scalar type or a text
// pointer, and whether the call was valid.
#pragma once

class fReturnValue {
public:
    // Zero, invalid.
    fReturnValue();

    // Each stores the value from the first byte and marks the result valid.
    fReturnValue(bool value);
    fReturnValue(int value);
    fReturnValue(unsigned int value);
    fReturnValue(signed char value);
    fReturnValue(unsigned char value);
    fReturnValue(short value);
    fReturnValue(unsigned short value);
    fReturnValue(long value);
    fReturnValue(unsigned long value);
    fReturnValue(long long value);
    fReturnValue(unsigned long long value);
    fReturnValue(float value);
    fReturnValue(double value);
    fReturnValue(char* value);

    fReturnValue& operator=(bool value);
    fReturnValue& operator=(int value);
    fReturnValue& operator=(unsigned int value);
    fReturnValue& operator=(signed char value);
    fReturnValue& operator=(unsigned char value);
    fReturnValue& operator=(short value);
    fReturnValue& operator=(unsigned short value);
    fReturnValue& operator=(long value);
    fReturnValue& operator=(unsigned long value);
    fReturnValue& operator=(long long value);
    fReturnValue& operator=(unsigned long long value);
    fReturnValue& operator=(float value);
    fReturnValue& operator=(double value);
    fReturnValue& operator=(char* value);

    // Each reads the stored bytes as that type, whatever was stored and whether or not the
    // result is valid.
    operator bool() const;
    operator int() const;
    operator unsigned int() const;
    operator signed char() const;
    operator unsigned char() const;
    operator short() const;
    operator unsigned short() const;
    operator long() const;
    operator unsigned long() const;
    operator long long() const;
    operator unsigned long long() const;
    operator float() const;
    operator double() const;
    operator char*() const;

    void setValid(bool valid);
    bool getValid() const;

private:
    static constexpr int kValueSize = 8;

    template <class T> void store(T value);
    template <class T> T read() const;

    unsigned char value[kValueSize];
    bool valid;
};
